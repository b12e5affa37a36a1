// Command vcsim serves the vCenter simulator of the Debian govmomi library on one address, for the
// tests of the vCenter client: a whole datacenter (cluster, hosts, virtual machines, folders) that
// answers the web-service calls as vCenter does.
//
// It prints the inventory it starts with, one "object TYPE ID PARENT NAME" line per managed entity
// (PARENT "TYPE:ID", or "-" for the root), then "url", "user" and "password" lines once it listens.
// It ends on SIGTERM or SIGINT, or when its standard input closes (the starting test died).
package main

import (
	"bufio"
	"crypto/tls"
	"flag"
	"fmt"
	"io"
	"log"
	"net/url"
	"os"
	"os/signal"
	"syscall"

	"github.com/vmware/govmomi/simulator"
)

func main() {
	listen := flag.String("listen", "127.0.0.1:0", "address to listen on; port 0 picks a free one")
	user := flag.String("user", "user", "the one user name that logs in")
	password := flag.String("password", "pass", "its password")
	certFile := flag.String("cert", "", "PEM certificate for TLS")
	keyFile := flag.String("key", "", "PEM private key for TLS")
	lifeline := flag.Bool("lifeline", false, "end when standard input closes")
	flag.Parse()
	// The library logs every change it hands out; the tests read their own output.
	log.SetOutput(io.Discard)

	if *certFile == "" || *keyFile == "" {
		fail("-cert and -key are required")
	}
	certificate, err := tls.LoadX509KeyPair(*certFile, *keyFile)
	if err != nil {
		fail(err.Error())
	}

	model := simulator.VPX()
	if err := model.Create(); err != nil {
		fail(err.Error())
	}
	defer model.Remove()

	model.Service.Listen = &url.URL{Host: *listen, User: url.UserPassword(*user, *password)}
	model.Service.TLS = &tls.Config{Certificates: []tls.Certificate{certificate}}
	server := model.Service.NewServer()
	defer server.Close()

	address := *server.URL
	address.User = nil
	out := bufio.NewWriter(os.Stdout)
	for _, entity := range simulator.Map.All("") {
		object := entity.Entity()
		parent := "-"
		if object.Parent != nil {
			parent = object.Parent.Type + ":" + object.Parent.Value
		}
		fmt.Fprintf(out, "object %s %s %s %s\n", object.Self.Type, object.Self.Value, parent, object.Name)
	}
	fmt.Fprintf(out, "url %s\nuser %s\npassword %s\n", address.String(), *user, *password)
	out.Flush()

	done := make(chan os.Signal, 1)
	signal.Notify(done, syscall.SIGTERM, syscall.SIGINT)
	if *lifeline {
		go func() {
			io.Copy(io.Discard, os.Stdin)
			done <- syscall.SIGTERM
		}()
	}
	<-done
}

func fail(message string) {
	fmt.Fprintln(os.Stderr, "vcsim:", message)
	os.Exit(1)
}
