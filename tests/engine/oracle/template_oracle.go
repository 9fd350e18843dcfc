// Reference runner for the template conformance corpus: executes every case
// of the corpus files named on the command line with Go's text/template and
// prints one JSON object per case: its name, the output written (also the
// part written before a failure), whether parsing or execution failed, and
// the error text. The function table matches the one the C++ test installs.
package main

import (
	"bufio"
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"text/template"
)

type testCase struct {
	name, text, data string
}

type result struct {
	Name        string `json:"name"`
	Output      string `json:"output"`
	ParseFailed bool   `json:"parse_failed"`
	ExecFailed  bool   `json:"exec_failed"`
	Error       string `json:"error"`
}

// readCorpus reads the cases of one file: "=== name" opens a case whose
// template is the following lines up to the first "--- " line; a "--- data"
// section holds the data as JSON. Other sections are the C++ side's
// expectations and are skipped here.
func readCorpus(path string) ([]testCase, error) {
	f, err := os.Open(path)
	if err != nil {
		return nil, err
	}
	defer f.Close()
	var cases []testCase
	var section string
	var lines []string
	flush := func() {
		if len(cases) == 0 {
			return
		}
		c := &cases[len(cases)-1]
		body := strings.Join(lines, "\n")
		switch section {
		case "template":
			c.text = body
		case "data":
			c.data = body
		}
		lines = nil
	}
	scanner := bufio.NewScanner(f)
	scanner.Buffer(make([]byte, 1<<20), 1<<20)
	for scanner.Scan() {
		line := scanner.Text()
		switch {
		case strings.HasPrefix(line, "=== "):
			flush()
			cases = append(cases, testCase{name: filepath.Base(path) + ": " + line[4:], data: "{}"})
			section = "template"
		case strings.HasPrefix(line, "--- "):
			flush()
			section = strings.Fields(line[4:])[0]
		case len(cases) > 0:
			lines = append(lines, line)
		}
	}
	flush()
	return cases, scanner.Err()
}

func funcs() template.FuncMap {
	return template.FuncMap{
		"upper": strings.ToUpper,
		"fail": func(s string) (string, error) {
			return "", fmt.Errorf("9. parsing %s: day out of range", s)
		},
		"join": func(args ...interface{}) string {
			var b strings.Builder
			for _, a := range args {
				fmt.Fprint(&b, a, ";")
			}
			return b.String()
		},
		"config": func() map[string]interface{} {
			return map[string]interface{}{
				"HistoryLimit": "2011-12-01",
				"PageNumber":   true,
				"Fonts":        []interface{}{"Noto Sans", "Atkinson"},
			}
		},
		"pair": func(a, b interface{}) []interface{} {
			return []interface{}{a, b}
		},
	}
}

func run(c testCase) result {
	r := result{Name: c.name}
	var data interface{}
	if err := json.Unmarshal([]byte(c.data), &data); err != nil {
		r.ParseFailed = true
		r.Error = "bad data: " + err.Error()
		return r
	}
	t, err := template.New("t.tmpl").Funcs(funcs()).Parse(c.text)
	if err != nil {
		r.ParseFailed = true
		r.Error = err.Error()
		return r
	}
	var out strings.Builder
	if err := t.Execute(&out, data); err != nil {
		r.ExecFailed = true
		r.Error = err.Error()
		var execErr template.ExecError
		if !errors.As(err, &execErr) {
			r.Error = "not an ExecError: " + r.Error
		}
	}
	r.Output = out.String()
	return r
}

func main() {
	enc := json.NewEncoder(os.Stdout)
	for _, path := range os.Args[1:] {
		cases, err := readCorpus(path)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		for _, c := range cases {
			if err := enc.Encode(run(c)); err != nil {
				fmt.Fprintln(os.Stderr, err)
				os.Exit(1)
			}
		}
	}
}
