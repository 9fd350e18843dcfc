#!/usr/bin/env python3
"""Writes a generated résumé in the JSON Resume shape to standard output.

    bench/make_resume.py POSITIONS [--seed N]

The document carries POSITIONS work entries (the first one ongoing, each
earlier one ending where the next began, several in a row at one employer;
long histories start again from the present after reaching 1950) besides the usual sections, so that Vitae
and the JSON Resume themes have the same data to render. Each position names
its employer under both "name" (the JSON Resume key) and "company" (the key
Vitae reads). The output depends only on the arguments.
"""

import argparse
import datetime
import json
import random
import sys

EMPLOYERS = [
    "Cascade Freight Systems", "Northwind Payments", "Harbor & Vale Logistics",
    "Blue Mesa Analytics", "Tidewater Software", "Pinecrest Health",
    "Summit Ledger", "Orchard Labs", "Granite Peak Energy", "Lakeside Media",
]
POSITIONS = [
    "Software Engineer", "Senior Software Engineer", "Staff Engineer",
    "Engineering Manager", "Backend Developer", "Site Reliability Engineer",
    "Data Engineer", "Technical Lead",
]
CITIES = ["Portland, OR", "Seattle, WA", "Denver, CO", "Austin, TX",
          "Boston, MA", "Chicago, IL"]
WORDS = (
    "built designed migrated reduced latency throughput service platform "
    "team database cluster pipeline billing routing search reliable "
    "incremental on-call review release customers orders payments "
    "shipments reports dashboards budgets hiring mentoring 40% $2M"
).split()


def sentence(rng, words):
    text = " ".join(rng.choice(WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + "."


def work_entries(rng, count):
    """Positions newest first, each ending where the previous one began."""
    entries = []
    end = datetime.date(2026, 6, 1)
    employer = rng.choice(EMPLOYERS)
    for index in range(count):
        start = end - datetime.timedelta(days=rng.randint(30, 400))
        if rng.random() < 0.4:
            employer = rng.choice(EMPLOYERS)
        entry = {
            "name": employer,
            "company": employer,
            "position": rng.choice(POSITIONS),
            "location": rng.choice(CITIES),
            "url": "https://example.com/" + employer.split()[0].lower(),
            "startDate": start.isoformat(),
            "summary": sentence(rng, 14),
            "highlights": [sentence(rng, 10) for _ in range(3)],
        }
        if index > 0:
            entry["endDate"] = end.isoformat()
        entries.append(entry)
        end = start if start.year >= 1950 else datetime.date(2026, 6, 1)
    return entries


def resume(count, seed):
    rng = random.Random(seed)
    return {
        "basics": {
            "name": "Dana Whitfield",
            "label": "Senior Backend Engineer",
            "email": "dana.whitfield@example.com",
            "phone": "+1 (503) 555-0142",
            "url": "https://danawhitfield.example.com",
            "website": "https://danawhitfield.example.com",
            "summary": sentence(rng, 40),
            "location": {
                "address": "1200 NW Everett St",
                "postalCode": "97209",
                "city": "Portland",
                "countryCode": "US",
                "region": "Oregon",
            },
            "profiles": [{"network": "GitHub", "username": "dwhitfield",
                          "url": "https://github.com/dwhitfield"}],
        },
        "work": work_entries(rng, count),
        "education": [{
            "institution": "Oregon State University",
            "area": "Computer Science",
            "studyType": "Bachelor",
            "startDate": "2004-09-01",
            "endDate": "2008-06-01",
            "courses": ["Compilers", "Databases", "Operating Systems"],
        }],
        "awards": [{"title": "Engineer of the Year", "date": "2019-12-01",
                    "awarder": "Cascade Freight Systems",
                    "summary": sentence(rng, 12)}],
        "publications": [{"name": "Incremental route planning",
                          "publisher": "Logistics Engineering",
                          "releaseDate": "2020-05-01",
                          "url": "https://example.com/routes",
                          "summary": sentence(rng, 12)}],
        "skills": [{"name": name, "level": "Expert",
                    "keywords": ["Go", "C++", "PostgreSQL"]}
                   for name in ("Backend", "Operations", "Leadership")],
        "languages": [{"language": "English", "fluency": "Native"}],
        "interests": [{"name": "Cycling", "keywords": ["touring"]}],
        "references": [{"name": "Jordan Lee",
                        "reference": sentence(rng, 20)}],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("positions", type=int)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.positions < 1:
        parser.error("positions must be at least 1")
    json.dump(resume(args.positions, args.seed), sys.stdout, indent=2,
              ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
