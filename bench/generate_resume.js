// Writes a résumé of N positions in the JSON Resume shape to standard
// output: node bench/generate_resume.js N. Every five positions share an
// employer; the dates run back ten days per position from 2025. Each
// position carries both "name" (JSON Resume) and "company" (Vitae), so that
// every program compared reads the same employers.
'use strict';

const count = Number(process.argv[2]);
if (!Number.isInteger(count) || count < 1) {
  process.stderr.write('usage: node generate_resume.js POSITIONS\n');
  process.exit(2);
}

// The date ten days times `steps` before 2025-01-01, so that even 20,000
// positions stay within four-digit years.
function stepsBefore(steps) {
  const day = new Date(Date.UTC(2025, 0, 1) - steps * 10 * 86400 * 1000);
  return day.toISOString().slice(0, 10);
}

const work = [];
for (let i = 0; i < count; i++) {
  const employer = `Employer ${Math.floor(i / 5) + 1} & Sons`;
  work.push({
    name: employer,
    company: employer,
    position: `Engineer, team ${i + 1}`,
    location: 'Portland, OR',
    startDate: stepsBefore(i + 1),
    endDate: i === 0 ? '' : stepsBefore(i),
    summary: `Built and ran service number ${i + 1} for logistics and payments.`,
    highlights: [
      `Cut the latency of job ${i + 1} from hours to minutes`,
      'Led a small team through a migration without downtime',
    ],
  });
}

const resume = {
  basics: {
    name: 'Dana Whitfield',
    label: 'Senior Backend Engineer',
    email: 'dana.whitfield@example.com',
    phone: '+1 (503) 555-0142',
    website: 'https://danawhitfield.dev',
    url: 'https://danawhitfield.dev',
    summary: 'Backend engineer building reliable services.',
    location: {city: 'Portland', countryCode: 'US', region: 'Oregon'},
    profiles: [{network: 'GitHub', username: 'dwhitfield',
                url: 'https://github.com/dwhitfield'}],
  },
  work,
  education: [{institution: 'Oregon State University', area: 'Computer Science',
               studyType: 'BSc', startDate: '2004-09-01',
               endDate: '2008-06-01'}],
  skills: [{name: 'Backend', level: 'Expert', keywords: ['Go', 'C++', 'SQL']}],
  languages: [{language: 'English', fluency: 'Native'}],
  references: [{name: 'Alex Morgan', reference: 'Dana is careful and kind.'}],
};
process.stdout.write(JSON.stringify(resume, null, 2) + '\n');
