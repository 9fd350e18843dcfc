// Reference parser for the option-parser tests: reads one JSON array of
// arguments per line and prints how Go's flag package parses it.
package main

import (
	"bufio"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"io"
	"os"
)

func main() {
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		var args []string
		if err := json.Unmarshal(in.Bytes(), &args); err != nil {
			panic(err)
		}
		fs := flag.NewFlagSet("prog", flag.ContinueOnError)
		fs.SetOutput(io.Discard)
		v := fs.Bool("v", false, "Verbose")
		p := fs.Bool("p", true, "Pages")
		name := fs.String("name", "", "A name")
		style := fs.String("style", "default", "A style")
		err := fs.Parse(args)
		switch {
		case errors.Is(err, flag.ErrHelp):
			fmt.Println("help")
		case err != nil:
			fmt.Println("error", err)
		default:
			rest, _ := json.Marshal(fs.Args())
			fmt.Printf("ok v=%t p=%t name=%q style=%q rest=%s\n", *v, *p, *name, *style, rest)
		}
	}
}
