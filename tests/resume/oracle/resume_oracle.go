// Reference decoder for the differential test in decode_oracle_test.cc:
// reads one résumé JSON document on standard input and prints the same
// listing as resume_dump.h, or "ERR" when decoding fails. It holds Vitae's
// own keys only: the JSON Resume spellings that fill a field when its own
// key is absent, the LinkedIn profile and the check of date texts are not
// modelled, and the corpus keeps clear of them.
package main

import (
	"encoding/json"
	"fmt"
	"io"
	"math"
	"os"
	"sort"
	"strconv"
	"strings"
)

type Location struct {
	Address     string `json:"address"`
	PostalCode  string `json:"postalCode"`
	City        string `json:"city"`
	CountryCode string `json:"countryCode"`
	Region      string `json:"region"`
}
type Profile struct {
	Network  string `json:"network"`
	Username string `json:"username"`
	Url      string `json:"url"`
}
type Basics struct {
	Name     string    `json:"name"`
	Label    string    `json:"label"`
	Picture  string    `json:"picture"`
	Email    string    `json:"email"`
	Phone    string    `json:"phone"`
	Wire     string    `json:"wire"`
	Website  string    `json:"website"`
	LinkedIn string    `json:"linkedin"`
	Summary  string    `json:"summary"`
	Location Location  `json:"location"`
	Profiles []Profile `json:"profiles"`
}
type Work struct {
	Company            string   `json:"company"`
	Omit               bool     `json:"omit"`
	Location           string   `json:"location"`
	Position           string   `json:"position"`
	Start              string   `json:"startDate"`
	End                string   `json:"endDate"`
	Summary            string   `json:"summary"`
	Highlights         []string `json:"highlights"`
	Overview           string   `json:"overview"`
	OverviewHighlights []string `json:"overviewHighlights"`
	Url                string   `json:"url"`
}
type Volunteer struct {
	Organization string   `json:"organization"`
	Position     string   `json:"position"`
	Url          string   `json:"url"`
	StartDate    string   `json:"startDate"`
	EndDate      string   `json:"endDate"`
	Summary      string   `json:"summary"`
	Highlights   []string `json:"highlights"`
}
type Certificate struct {
	Name   string `json:"name"`
	Date   string `json:"date"`
	Url    string `json:"url"`
	Issuer string `json:"issuer"`
}
type Project struct {
	Name        string        `json:"name"`
	Description string        `json:"description"`
	Highlights  []string      `json:"highlights"`
	Keywords    []interface{} `json:"keywords"`
	StartDate   string        `json:"startDate"`
	EndDate     string        `json:"endDate"`
	Url         string        `json:"url"`
	Roles       []string      `json:"roles"`
	Entity      string        `json:"entity"`
	Type        string        `json:"type"`
}
type Achievement struct {
	Name    string `json:"name"`
	Details string `json:"details"`
}
type Education struct {
	Institution string        `json:"institution"`
	Area        string        `json:"area"`
	StudyType   string        `json:"studyType"`
	StartDate   string        `json:"startDate"`
	EndDate     string        `json:"endDate"`
	Gpa         string        `json:"gpa"`
	Courses     []interface{} `json:"courses"`
	Url         string        `json:"url"`
}
type Award struct {
	Title   string `json:"title"`
	Date    string `json:"date"`
	Awarder string `json:"awarder"`
	Summary string `json:"summary"`
}
type Publication struct {
	Name        string `json:"name"`
	Publisher   string `json:"publisher"`
	ReleaseDate string `json:"releaseDate"`
	Website     string `json:"website"`
	Summary     string `json:"summary"`
}
type Skill struct {
	Name     string        `json:"name"`
	Level    string        `json:"level"`
	Keywords []interface{} `json:"keywords"`
}
type Language struct {
	Language string `json:"language"`
	Fluency  string `json:"fluency"`
}
type Reference struct {
	Name      string `json:"name"`
	Date      string `json:"date"`
	Reference string `json:"reference"`
}
type Resume struct {
	Basics       Basics        `json:"basics"`
	Work         []Work        `json:"work"`
	Military     []Work        `json:"military"`
	Additional   string        `json:"additional"`
	Volunteer    []Volunteer   `json:"volunteer"`
	Achievements []Achievement `json:"achievements"`
	Education    []Education   `json:"education"`
	Awards       []Award       `json:"awards"`
	Certificates []Certificate `json:"certificates"`
	Publications []Publication `json:"publications"`
	Skills       []Skill       `json:"skills"`
	Languages    []Language    `json:"languages"`
	Interests    []interface{} `json:"interests"`
	Projects     []Project     `json:"projects"`
	References   []Reference   `json:"references"`
}

var out strings.Builder

func line(p, v string) { out.WriteString(p + " = " + v + "\n") }
func s(p, v string) {
	if v != "" {
		line(p, "\""+v+"\"")
	}
}
func b(p string, v bool) {
	if v {
		line(p, "true")
	}
}
func ss(p string, v []string) {
	if len(v) == 0 {
		return
	}
	t := ""
	for _, x := range v {
		if t == "" {
			t = "[\"" + x + "\""
		} else {
			t += ", \"" + x + "\""
		}
	}
	line(p, t+"]")
}
func desc(v interface{}) string {
	switch x := v.(type) {
	case nil:
		return "null"
	case bool:
		if x {
			return "true"
		}
		return "false"
	case float64:
		f := strconv.FormatFloat(x, 'f', -1, 64)
		if x == math.Trunc(x) {
			f = strconv.FormatFloat(x, 'f', 0, 64)
		}
		e := strconv.FormatFloat(x, 'e', -1, 64)
		if len(e) < len(f) {
			return e
		}
		return f
	case string:
		return "\"" + x + "\""
	case []interface{}:
		t := "["
		for i, y := range x {
			if i > 0 {
				t += ", "
			}
			t += desc(y)
		}
		return t + "]"
	case map[string]interface{}:
		keys := []string{}
		for k := range x {
			keys = append(keys, k)
		}
		sort.Strings(keys)
		t := "{"
		for i, k := range keys {
			if i > 0 {
				t += ", "
			}
			t += k + ": " + desc(x[k])
		}
		return t + "}"
	}
	return "?"
}
func as(p string, v []interface{}) {
	if len(v) > 0 {
		line(p, desc(v))
	}
}
func n(p string, k int) bool {
	if k == 0 {
		return false
	}
	line(p, fmt.Sprintf("%d records", k))
	return true
}
func ix(p string, i int) string { return fmt.Sprintf("%s[%d]", p, i) }
func work(p string, ws []Work) {
	n(p, len(ws))
	for i, w := range ws {
		q := ix(p, i)
		s(q+".company", w.Company)
		b(q+".omit", w.Omit)
		s(q+".location", w.Location)
		s(q+".position", w.Position)
		s(q+".startDate", w.Start)
		s(q+".endDate", w.End)
		s(q+".summary", w.Summary)
		ss(q+".highlights", w.Highlights)
		s(q+".overview", w.Overview)
		ss(q+".overviewHighlights", w.OverviewHighlights)
		s(q+".url", w.Url)
	}
}

func main() {
	data, _ := io.ReadAll(os.Stdin)
	var r Resume
	if err := json.Unmarshal(data, &r); err != nil {
		fmt.Println("ERR")
		return
	}
	x := r.Basics
	s("basics.name", x.Name)
	s("basics.label", x.Label)
	s("basics.picture", x.Picture)
	s("basics.email", x.Email)
	s("basics.phone", x.Phone)
	s("basics.wire", x.Wire)
	s("basics.website", x.Website)
	s("basics.linkedin", x.LinkedIn)
	s("basics.summary", x.Summary)
	s("basics.location.address", x.Location.Address)
	s("basics.location.postalCode", x.Location.PostalCode)
	s("basics.location.city", x.Location.City)
	s("basics.location.countryCode", x.Location.CountryCode)
	s("basics.location.region", x.Location.Region)
	n("basics.profiles", len(x.Profiles))
	for i, a := range x.Profiles {
		q := ix("basics.profiles", i)
		s(q+".network", a.Network)
		s(q+".username", a.Username)
		s(q+".url", a.Url)
	}
	work("work", r.Work)
	work("military", r.Military)
	s("additional", r.Additional)
	n("volunteer", len(r.Volunteer))
	for i, a := range r.Volunteer {
		q := ix("volunteer", i)
		s(q+".organization", a.Organization)
		s(q+".position", a.Position)
		s(q+".url", a.Url)
		s(q+".startDate", a.StartDate)
		s(q+".endDate", a.EndDate)
		s(q+".summary", a.Summary)
		ss(q+".highlights", a.Highlights)
	}
	n("achievements", len(r.Achievements))
	for i, a := range r.Achievements {
		q := ix("achievements", i)
		s(q+".name", a.Name)
		s(q+".details", a.Details)
	}
	n("education", len(r.Education))
	for i, e := range r.Education {
		q := ix("education", i)
		s(q+".institution", e.Institution)
		s(q+".area", e.Area)
		s(q+".studyType", e.StudyType)
		s(q+".startDate", e.StartDate)
		s(q+".endDate", e.EndDate)
		s(q+".gpa", e.Gpa)
		as(q+".courses", e.Courses)
		s(q+".url", e.Url)
	}
	n("awards", len(r.Awards))
	for i, a := range r.Awards {
		q := ix("awards", i)
		s(q+".title", a.Title)
		s(q+".date", a.Date)
		s(q+".awarder", a.Awarder)
		s(q+".summary", a.Summary)
	}
	n("certificates", len(r.Certificates))
	for i, a := range r.Certificates {
		q := ix("certificates", i)
		s(q+".name", a.Name)
		s(q+".date", a.Date)
		s(q+".url", a.Url)
		s(q+".issuer", a.Issuer)
	}
	n("publications", len(r.Publications))
	for i, a := range r.Publications {
		q := ix("publications", i)
		s(q+".name", a.Name)
		s(q+".publisher", a.Publisher)
		s(q+".releaseDate", a.ReleaseDate)
		s(q+".website", a.Website)
		s(q+".summary", a.Summary)
	}
	n("skills", len(r.Skills))
	for i, a := range r.Skills {
		q := ix("skills", i)
		s(q+".name", a.Name)
		s(q+".level", a.Level)
		as(q+".keywords", a.Keywords)
	}
	n("languages", len(r.Languages))
	for i, a := range r.Languages {
		q := ix("languages", i)
		s(q+".language", a.Language)
		s(q+".fluency", a.Fluency)
	}
	as("interests", r.Interests)
	n("projects", len(r.Projects))
	for i, a := range r.Projects {
		q := ix("projects", i)
		s(q+".name", a.Name)
		s(q+".description", a.Description)
		ss(q+".highlights", a.Highlights)
		as(q+".keywords", a.Keywords)
		s(q+".startDate", a.StartDate)
		s(q+".endDate", a.EndDate)
		s(q+".url", a.Url)
		ss(q+".roles", a.Roles)
		s(q+".entity", a.Entity)
		s(q+".type", a.Type)
	}
	n("references", len(r.References))
	for i, a := range r.References {
		q := ix("references", i)
		s(q+".name", a.Name)
		s(q+".date", a.Date)
		s(q+".reference", a.Reference)
	}
	fmt.Print(out.String())
}
