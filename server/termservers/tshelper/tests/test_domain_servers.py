"""The directory reader against a hostile LDAP server on loopback: every answer that breaks the
protocol or its bounds is a DirectoryError with a Win32 code, never another exception and never
unbounded memory. The reader against a real slapd is tested from the C++ side (DomainServers)."""
import os
import socket
import sys
import threading
import tracemalloc
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from impacket.ldap import ldapasn1  # noqa: E402
from pyasn1.codec.ber import decoder, encoder  # noqa: E402
from pyasn1.error import PyAsn1Error  # noqa: E402

import domain_servers  # noqa: E402


def message(message_id, operation):
    wrapped = ldapasn1.LDAPMessage()
    wrapped["messageID"] = message_id
    wrapped["protocolOp"].setComponentByType(operation.getTagSet(), operation)
    return encoder.encode(wrapped)


def success(message_id, kind):
    answer = kind()
    answer["resultCode"] = ldapasn1.ResultCode("success")
    answer["matchedDN"] = ""
    answer["diagnosticMessage"] = ""
    return message(message_id, answer)


def bind_success(message_id):
    return success(message_id, ldapasn1.BindResponse)


def entry(message_id, name):
    found = ldapasn1.SearchResultEntry()
    found["objectName"] = "cn=%s,dc=plant,dc=test" % name
    attribute = found["attributes"].setComponentByPosition(0).getComponentByPosition(0)
    attribute["type"] = "cn"
    attribute["vals"].setComponentByPosition(0, name)
    return message(message_id, found)


def done(message_id):
    return success(message_id, ldapasn1.SearchResultDone)


def tls_refused(message_id):
    """A directory without TLS answering StartTLS."""
    answer = ldapasn1.ExtendedResponse()
    answer["resultCode"] = ldapasn1.ResultCode("unavailable")
    answer["matchedDN"] = ""
    answer["diagnosticMessage"] = "TLS not configured"
    return message(message_id, answer)


def request_of(data):
    """A request as decoded, by the message's own types where the generic decoder knows no tag."""
    try:
        return decoder.decode(data)[0]
    except PyAsn1Error:
        return decoder.decode(data, asn1Spec=ldapasn1.LDAPMessage())[0]


class HostileDirectory:
    """Answers each request with what the case's function gives for its message id; None closes."""

    def __init__(self, answer):
        self.answer = answer
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        connection, _ = self.listener.accept()
        with connection:
            requests = 0
            while True:
                try:
                    data = connection.recv(65536)
                except OSError:
                    return
                if not data:
                    return
                self.received += data
                try:
                    request = request_of(data)
                except Exception:
                    return
                requests += 1
                try:
                    for chunk in self.answer(int(request[0]), requests):
                        if chunk is None:
                            return
                        connection.sendall(chunk)
                except OSError:
                    return

    def close(self):
        self.listener.close()


def endless(chunk):
    def answer(message_id, requests):
        while True:
            yield chunk(message_id)
    return answer


CASES = [
    ("garbage", lambda mid, n: [b"\x04\x03abc that is no message", None], domain_servers.ERROR_INVALID_DATA),
    ("cut answer", lambda mid, n: [bind_success(mid)[:5], None], domain_servers.RPC_S_SERVER_UNAVAILABLE),
    ("length in the billions", lambda mid, n: [b"\x30\x84\x7f\xff\xff\xff"] + [b"\x00" * 65536] * 64,
     domain_servers.ERROR_INVALID_DATA),
    ("entries without end", lambda mid, n: [tls_refused(mid)] if n == 1 else endless(lambda i: entry(i, "TS"))(mid, n),
     domain_servers.ERROR_INVALID_DATA),
    ("wrong answer type", lambda mid, n: [done(mid)], domain_servers.ERROR_INVALID_DATA),
    ("silence", lambda mid, n: iter(lambda: threading.Event().wait(5) and b"", b"x"),
     domain_servers.RPC_S_SERVER_UNAVAILABLE),
]


class HostileDirectoryTest(unittest.TestCase):
    def test_cases(self):
        for name, answer, code in CASES:
            with self.subTest(case=name):
                directory = HostileDirectory(answer)
                tracemalloc.start()
                try:
                    with mock.patch.object(domain_servers, "MAX_ANSWER_BYTES", 1024 * 1024), \
                            mock.patch.object(domain_servers, "MAX_ENTRIES", 200), \
                            mock.patch.object(domain_servers, "TIMEOUT_SECONDS", 1):
                        with self.assertRaises(domain_servers.DirectoryError) as raised:
                            domain_servers.list_servers("plant.test", "cn=reader,dc=plant,dc=test", "pw", "",
                                                        locator=lambda domain: ("127.0.0.1", directory.port))
                    self.assertEqual(raised.exception.code, code)
                    self.assertLess(tracemalloc.get_traced_memory()[1], 64 * 1024 * 1024)
                finally:
                    tracemalloc.stop()
                    directory.close()

    def test_without_tls_a_simple_bind_is_not_sent_and_the_directory_read_anonymously(self):
        def answer(message_id, requests):
            if requests == 1:
                return [tls_refused(message_id)]
            return [entry(message_id, "TS1"), entry(message_id, "TS2"), done(message_id)]
        directory = HostileDirectory(answer)
        try:
            names = domain_servers.list_servers("plant.test", "cn=reader,dc=plant,dc=test", "Never-In-Clear-7", "",
                                                locator=lambda domain: ("127.0.0.1", directory.port))
        finally:
            directory.close()
        self.assertEqual(names, ["TS1", "TS2"])
        self.assertNotIn(b"Never-In-Clear-7", directory.received)
        self.assertNotIn(b"cn=reader", directory.received)

    def test_base_of_a_domain_name(self):
        self.assertEqual(domain_servers.base_dn("plant.example.test"), "dc=plant,dc=example,dc=test")


if __name__ == "__main__":
    unittest.main()
