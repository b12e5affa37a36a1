"""The terminal servers of a domain: computer objects of its directory that carry a TERMSRV/
service principal name, read over LDAP with impacket's client.

The directory is the domain controller the DNS SRV record _ldap._tcp.<domain> names, else the
domain name itself. A DN as user name binds simply with it, and only over TLS (StartTLS, the
directory's certificate checked against the system's trusted authorities and the directory's
name): a directory that offers no TLS is read anonymously. Any other account binds with NTLM. So
no password crosses the wire in clear. Answers are read with a bound on their size and their entry
count, so a hostile server costs an error, not the helper's memory.
"""
import socket
import ssl

from impacket.ldap import ldap, ldapasn1
from pyasn1.codec.ber import decoder
from pyasn1.error import PyAsn1Error, SubstrateUnderrunError

ERROR_INVALID_DATA = 13
ERROR_BAD_NETPATH = 53
ERROR_ACCESS_DENIED = 5
ERROR_INVALID_DOMAINNAME = 1212
ERROR_LOGON_FAILURE = 1326
RPC_S_SERVER_UNAVAILABLE = 1722
ERROR_TRUST_FAILURE = 1790
STARTTLS_OID = "1.3.6.1.4.1.1466.20037"
LDAP_PORT = 389
TIMEOUT_SECONDS = 20
MAX_ANSWER_BYTES = 16 * 1024 * 1024
MAX_ENTRIES = 100000
PAGE_SIZE = 500
SEARCH_FILTER = "(&(objectClass=computer)(servicePrincipalName=TERMSRV/*))"
INSUFFICIENT_ACCESS_RIGHTS = 50
# Messages after which more of the same answer follow.
PARTIAL_ANSWERS = ("searchResEntry", "searchResRef")


class DirectoryError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class BoundedConnection(ldap.LDAPConnection):
    """impacket's client with an answer read that stops at the end of an answer and at its bounds."""

    def __init__(self, host, port):
        # impacket's constructor knows no time-out and no port but 389: connect here instead.
        self._SSL, self._dstHost, self._dstPort, self._dstIp, self._baseDN = False, host, port, None, ""
        self._socket = socket.create_connection((host, port), TIMEOUT_SECONDS)
        self.received = 0

    def recv(self):
        data, messages = b"", []
        while True:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise DirectoryError(RPC_S_SERVER_UNAVAILABLE)
            self.received += len(chunk)
            if self.received > MAX_ANSWER_BYTES:
                raise DirectoryError(ERROR_INVALID_DATA)
            data += chunk
            while data:
                try:
                    message, data = decoder.decode(data, asn1Spec=ldapasn1.LDAPMessage())
                except SubstrateUnderrunError:
                    break
                messages.append(message)
                if len(messages) > MAX_ENTRIES:
                    raise DirectoryError(ERROR_INVALID_DATA)
            if messages and not data and messages[-1]["protocolOp"].getName() not in PARTIAL_ANSWERS:
                return messages

    def start_tls(self):
        """Turns the connection into TLS when the directory offers it; False when it does not. The
        directory's certificate must be trusted and name the host."""
        request = ldapasn1.ExtendedRequest()
        request["requestName"] = STARTTLS_OID
        answer = self.sendReceive(request)[0]["protocolOp"]
        if answer.getName() != "extendedResp":
            raise DirectoryError(ERROR_INVALID_DATA)
        if int(answer["extendedResp"]["resultCode"]) != 0:
            return False
        try:
            self._socket = ssl.create_default_context().wrap_socket(self._socket, server_hostname=self._dstHost)
        except (ssl.SSLError, ssl.CertificateError):
            raise DirectoryError(ERROR_TRUST_FAILURE)
        return True


def locate(domain):
    """(host, port) of the domain's directory."""
    try:
        import dns.resolver
        answers = dns.resolver.resolve("_ldap._tcp." + domain, "SRV", lifetime=5)
        best = sorted(answers, key=lambda record: (record.priority, -record.weight))[0]
        return str(best.target).rstrip("."), best.port
    except Exception:  # no such record, or no DNS to ask
        return domain, LDAP_PORT


def base_dn(domain):
    return ",".join("dc=" + label for label in domain.split(".") if label)


def entry_name(entry):
    """The computer's name (its cn) of one search answer."""
    for attribute in entry["attributes"]:
        if str(attribute["type"]).lower() == "cn" and len(attribute["vals"]) > 0:
            return bytes(attribute["vals"][0]).decode("utf-8", "replace")
    return None


def bind(connection, user, password, logon_domain):
    """A simple bind only over TLS; without it the directory is read anonymously."""
    if "=" not in user:
        connection.login(user, password, logon_domain)
    elif connection.start_tls():
        connection.login(user, password, "", authenticationChoice="simple")


def list_servers(domain, user, password, logon_domain, locator=locate):
    """Names of the domain's terminal servers; DirectoryError with a Win32 code otherwise."""
    if not domain:
        raise DirectoryError(ERROR_INVALID_DOMAINNAME)
    host, port = locator(domain)
    try:
        connection = BoundedConnection(host, port)
    except (OSError, ldap.LDAPSessionError):
        raise DirectoryError(ERROR_BAD_NETPATH)
    try:
        if user:
            try:
                bind(connection, user, password or "", logon_domain or domain)
            except ldap.LDAPSessionError:
                raise DirectoryError(ERROR_LOGON_FAILURE)
        names = []
        paging = ldapasn1.SimplePagedResultsControl(size=PAGE_SIZE)

        def keep(entry):
            if not isinstance(entry, ldapasn1.SearchResultEntry):
                return
            name = entry_name(entry)
            if name is not None:
                names.append(name)
            if len(names) > MAX_ENTRIES:
                raise DirectoryError(ERROR_INVALID_DATA)

        try:
            connection.search(searchBase=base_dn(domain), searchFilter=SEARCH_FILTER, attributes=["cn"],
                              searchControls=[paging], perRecordCallback=keep)
        except ldap.LDAPSearchError as e:
            raise DirectoryError(ERROR_ACCESS_DENIED if e.getErrorCode() == INSUFFICIENT_ACCESS_RIGHTS
                                 else RPC_S_SERVER_UNAVAILABLE)
        return names
    except (OSError, ldap.LDAPSessionError):
        raise DirectoryError(RPC_S_SERVER_UNAVAILABLE)
    except (PyAsn1Error, KeyError, IndexError, TypeError, ValueError):
        raise DirectoryError(ERROR_INVALID_DATA)
    finally:
        connection.close()
