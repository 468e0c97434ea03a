#!/usr/bin/env python3
"""FTP server for the transfer tests, over pyftpdlib.

Serves one directory on 127.0.0.1 on a port the system picks, to anonymous users (read only) and to
one user with a password (read and write). Prints "port N" once it accepts connections; passive data
connections use ports the system picks too.
"""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root)
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "skarpel test FTP server"
    # pyftpdlib waits 3 seconds after a failed login; tests of wrong passwords need no such delay.
    handler.auth_failed_timeout = 0.1

    logging.basicConfig(stream=sys.stderr, level=logging.INFO, format="%(message)s")
    server = FTPServer(("127.0.0.1", 0), handler)
    print("port %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
