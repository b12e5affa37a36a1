"""Round trips of the WinStation encodings: requests to bytes, canned answers (built by hand from
the documented layouts) back to values. Nothing here reaches a network."""
import os
import random
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import winstation_info as info  # noqa: E402
import winstation_rpc as rpc  # noqa: E402
import winstation_server as server  # noqa: E402

HANDLE = bytes(range(20))


class Ndr:
    """Little-endian NDR bytes written field by field, each aligned to its size."""

    def __init__(self):
        self.data = b""

    def align(self, size):
        self.data += b"\x00" * (-len(self.data) % size)
        return self

    def put(self, fmt, *values):
        self.align(struct.calcsize("<" + fmt[-1]))
        self.data += struct.pack("<" + fmt, *values)
        return self

    def raw(self, data):
        self.data += data
        return self

    def conformant(self, data):
        return self.put("L", len(data)).raw(data)


def wide(text, units):
    """A fixed field of units UTF-16 code units."""
    raw = text.encode("utf-16le")
    return raw[: 2 * units] + b"\x00" * (2 * units - min(len(raw), 2 * units))


def logon_id(session_id, name, state):
    return struct.pack("<L", session_id) + wide(name, 33) + b"\x00\x00" + struct.pack("<l", state)


def enumerate_answer_bytes(result, count, buffer, index):
    ndr = Ndr().put("L", result).put("L", count)
    ndr.put("L", 0x20000).conformant(buffer) if buffer is not None else ndr.put("L", 0)
    return ndr.put("L", len(buffer or b"")).put("L", index).put("B", 1).data


def information_buffer(user, domain):
    buffer = bytearray(info.INFORMATION_SIZE)
    buffer[info.INFORMATION_USER] = wide(user, 21)
    buffer[info.INFORMATION_DOMAIN] = wide(domain, 18)
    return bytes(buffer)


def client_buffer(name="", address="", family=info.AF_INET, build=0, product=0, protocol=0, hardware=0,
                  program="", directory=""):
    buffer = bytearray(info.CLIENT_SIZE)
    buffer[info.CLIENT_NAME] = wide(name, 21)
    buffer[info.CLIENT_INITIAL_PROGRAM] = wide(program, 257)
    buffer[info.CLIENT_DIRECTORY] = wide(directory, 257)
    buffer[info.CLIENT_ADDRESS] = wide(address, 31)
    struct.pack_into("<L", buffer, info.CLIENT_ADDRESS_FAMILY, family)
    struct.pack_into("<H", buffer, info.CLIENT_PROTOCOL_TYPE, protocol)
    struct.pack_into("<L", buffer, info.CLIENT_BUILD_NUMBER, build)
    struct.pack_into("<L", buffer, info.CLIENT_HARDWARE_ID, hardware)
    struct.pack_into("<H", buffer, info.CLIENT_PRODUCT_ID, product)
    return bytes(buffer)


def process_struct(ndr, session_id, pid, name_pointer):
    ndr.align(8).put("L", 0).put("L", 3)
    for _ in range(6):
        ndr.put("q", 0)
    length = len(name_pointer or b"")
    ndr.put("H", length).put("H", length).put("L", 0x30000 if name_pointer is not None else 0)
    ndr.put("l", 8).put("L", pid).put("L", 4).put("L", 10).put("L", session_id)
    for _ in range(13):
        ndr.put("L", 0)


def processes_answer_bytes(processes, declared=None):
    """processes: (session, pid, name or None, sid bytes or None)."""
    ndr = Ndr().put("L", 0).put("L", len(processes) if declared is None else declared)
    ndr.put("L", 0x20000).put("L", len(processes))
    for _, _, _, sid in processes:
        ndr.put("L", 0x20004).put("L", len(sid or b"")).put("L", 0x20008 if sid is not None else 0)
    for session_id, pid, name, sid in processes:
        raw = None if name is None else name.encode("utf-16le")
        process_struct(ndr, session_id, pid, raw)
        if raw is not None:
            ndr.put("L", len(raw) // 2).put("L", 0).put("L", len(raw) // 2).raw(raw)
        if sid is not None:
            ndr.conformant(sid)
    return ndr.put("B", 1).data


class RequestEncodingTest(unittest.TestCase):
    def test_enumerate_request_carries_handle_batch_and_zeroed_buffer(self):
        data = server.enumerate_request(HANDLE, 7).getData()
        size = server.ENUMERATE_BATCH * info.LOGONID_SIZE
        self.assertEqual(data[:20], HANDLE)
        entries, referent, maximum = struct.unpack_from("<LLL", data, 20)
        self.assertEqual((entries, maximum), (server.ENUMERATE_BATCH, size))
        self.assertNotEqual(referent, 0)
        self.assertEqual(data[32:32 + size], b"\x00" * size)
        self.assertEqual(struct.unpack_from("<LL", data, 32 + size), (size, 7))
        self.assertEqual(len(data), 40 + size)

    def test_query_request_asks_for_the_whole_structure_of_its_class(self):
        for win_station_class, size in ((info.INFORMATION_CLASS, 2016), (info.CLIENT_CLASS, 2296)):
            with self.subTest(win_station_class=win_station_class):
                data = server.query_request(HANDLE, 65537, win_station_class).getData()
                session_id, klass, referent, maximum = struct.unpack_from("<LLLL", data, 20)
                self.assertEqual((session_id, klass, maximum), (65537, win_station_class, size))
                self.assertNotEqual(referent, 0)
                self.assertEqual(struct.unpack_from("<L", data, 36 + size), (size,))

    def test_message_request_sends_texts_with_their_byte_lengths(self):
        data = server.message_request(HANDLE, 2, "Tä", "Stop", 0x40, 30, False).getData()
        session_id, title_count = struct.unpack_from("<LL", data, 20)
        self.assertEqual((session_id, title_count), (2, 6))
        title = data[28:28 + 12]
        self.assertEqual(title, "Tä\x00".encode("utf-16le") + b"\x00" * 6)
        offset = 40
        self.assertEqual(struct.unpack_from("<L", data, offset), (6,))
        message_count = struct.unpack_from("<L", data, offset + 4)[0]
        self.assertEqual(message_count, 10)
        offset += 8 + 2 * message_count
        self.assertEqual(data[offset - 20:offset - 10], "Stop\x00".encode("utf-16le"))
        length, style, timeout = struct.unpack_from("<LLL", data, offset)
        self.assertEqual((length, style, timeout), (10, 0x40, 30))
        self.assertEqual(data[offset + 12:], b"\x01")  # not waiting: DoNotWait

    def test_message_longer_than_the_interface_allows_is_invalid_parameter(self):
        server.message_request(HANDLE, 1, "t", "x" * 511, 0, 0, True)
        with self.assertRaises(server.WinStationError) as raised:
            server.message_request(HANDLE, 1, "t", "x" * 512, 0, 0, True)
        self.assertEqual(raised.exception.code, 87)

    def test_session_and_process_calls_encode_their_numbers(self):
        cases = [
            (rpc.RpcWinStationReset, {"LogonId": 5, "bWait": 1}, struct.pack("<LB", 5, 1), 14),
            (rpc.RpcWinStationDisconnect, {"LogonId": 6, "bWait": 0}, struct.pack("<LB", 6, 0), 13),
            (rpc.RpcWinStationTerminateProcess, {"ProcessId": 4242, "ExitCode": 1}, struct.pack("<LL", 4242, 1), 37),
            (rpc.RpcWinStationGetAllProcesses, {"Level": 0, "pNumberOfProcesses": 0x8000},
             struct.pack("<LL", 0, 0x8000), 43),
        ]
        for call, fields, tail, opnum in cases:
            with self.subTest(call=call.__name__):
                request = call()
                request["hServer"] = HANDLE
                for name, value in fields.items():
                    request[name] = value
                self.assertEqual(request.getData(), HANDLE + tail)
                self.assertEqual(request.opnum, opnum)


class SessionListTest(unittest.TestCase):
    def parse(self, data):
        return server.enumerate_answer(server.parse_answer(rpc.RpcWinStationEnumerate(), data))

    def test_entries_decode_with_names_states_and_next_index(self):
        buffer = logon_id(0, "Services", 4) + logon_id(65536, "RDP-Tcp", 6) + logon_id(2, "RDP-Tcp#1", 0)
        sessions, finished, index = self.parse(enumerate_answer_bytes(0, 3, buffer, 3))
        self.assertFalse(finished)
        self.assertEqual(index, 3)
        self.assertEqual([(s, n.decode("utf-16le"), st) for s, n, st in sessions],
                         [(0, "Services", 4), (65536, "RDP-Tcp", 6), (2, "RDP-Tcp#1", 0)])

    def test_empty_list_ends_the_enumeration(self):
        for data in (enumerate_answer_bytes(rpc.STATUS_NO_MORE_ENTRIES, 0, b"", 0),
                     enumerate_answer_bytes(0, 0, b"", 0),
                     enumerate_answer_bytes(0, 0, None, 0)):
            with self.subTest(data=data.hex()):
                sessions, finished, _ = self.parse(data)
                self.assertEqual((sessions, finished), ([], True))

    def test_name_filling_its_field_keeps_every_unit(self):
        name = "N" * 33
        sessions, _, _ = self.parse(enumerate_answer_bytes(0, 1, logon_id(9, name, 1), 1))
        self.assertEqual(sessions[0][1].decode("utf-16le"), name)

    def test_count_beyond_the_buffer_is_invalid_data(self):
        with self.assertRaises(server.WinStationError) as raised:
            self.parse(enumerate_answer_bytes(0, 3, logon_id(1, "a", 0) * 2, 3))
        self.assertEqual(raised.exception.code, server.ERROR_INVALID_DATA)

    def test_truncated_answer_bytes_are_invalid_data(self):
        data = enumerate_answer_bytes(0, 1, logon_id(1, "a", 0), 1)
        for cut in (3, 11, 40, len(data) - 1):
            with self.subTest(cut=cut):
                with self.assertRaises(server.WinStationError) as raised:
                    self.parse(data[:cut])
                self.assertEqual(raised.exception.code, server.ERROR_INVALID_DATA)

    def test_failed_call_reports_its_status_as_win32(self):
        for status, code in ((0xC0000022, 5), (0x80071B6E, 7022), (0xC0001234, 31)):
            with self.subTest(status=hex(status)):
                data = enumerate_answer_bytes(status, 0, b"", 0)[:-1] + b"\x00"
                with self.assertRaises(server.WinStationError) as raised:
                    self.parse(data)
                self.assertEqual(raised.exception.code, code)


class SessionValueTest(unittest.TestCase):
    def query(self, buffer, return_length=None):
        data = (Ndr().put("L", 0).put("L", 0x20000).conformant(buffer)
                .put("L", len(buffer) if return_length is None else return_length).put("B", 1).data)
        return server.query_answer(server.parse_answer(rpc.RpcWinStationQueryInformation(), data))

    def test_values_of_each_class_come_from_their_field(self):
        information = self.query(information_buffer("alice", "PLANT"))
        client = self.query(client_buffer(name="LINE7", address="10.1.2.3", build=19045, product=1,
                                          protocol=2, hardware=77, program="cmd.exe", directory="C:\\tc"))
        text = lambda value: (value + "\x00").encode("utf-16le")  # noqa: E731
        cases = [
            (info.USER_NAME, information, text("alice")),
            (info.DOMAIN_NAME, information, text("PLANT")),
            (info.CLIENT_NAME_CLASS, client, text("LINE7")),
            (info.INITIAL_PROGRAM, client, text("cmd.exe")),
            (info.CLIENT_DIRECTORY_CLASS, client, text("C:\\tc")),
            (info.WORKING_DIRECTORY, client, text("")),
            (info.APPLICATION_NAME, b"", text("")),
            (info.OEM_ID, b"", text("")),
            (info.CLIENT_BUILD, client, struct.pack("<L", 19045)),
            (info.CLIENT_HARDWARE, client, struct.pack("<L", 77)),
            (info.CLIENT_PRODUCT, client, struct.pack("<H", 1)),
            (info.CLIENT_PROTOCOL, client, struct.pack("<H", 2)),
            (info.CLIENT_ADDRESS_CLASS, client, struct.pack("<L", 2) + bytes([0, 0, 10, 1, 2, 3]) + bytes(14)),
        ]
        for info_class, buffer, expected in cases:
            with self.subTest(info_class=info_class):
                self.assertEqual(info.class_value(info_class, buffer), expected)

    def test_long_names_are_cut_at_their_field(self):
        information = information_buffer("u" * 40, "d" * 40)
        self.assertEqual(info.class_value(info.USER_NAME, information), ("u" * 21).encode("utf-16le") + b"\x00\x00")
        self.assertEqual(info.class_value(info.DOMAIN_NAME, information), ("d" * 18).encode("utf-16le") + b"\x00\x00")

    def test_addresses_other_than_ipv4_keep_only_their_family(self):
        for family, address in ((23, "fe80::1"), (info.AF_INET, "not-an-address"), (info.AF_INET, "")):
            with self.subTest(family=family, address=address):
                value = info.class_value(info.CLIENT_ADDRESS_CLASS, client_buffer(address=address, family=family))
                self.assertEqual(value, struct.pack("<L", family) + bytes(20))

    def test_buffer_shorter_than_its_structure_is_a_data_error(self):
        short = self.query(information_buffer("alice", "PLANT"), return_length=1000)
        with self.assertRaises(info.WinStationDataError):
            info.class_value(info.USER_NAME, short)
        with self.assertRaises(info.WinStationDataError):
            info.class_value(info.CLIENT_NAME_CLASS, client_buffer()[:2000])

    def test_source_classes(self):
        self.assertEqual(info.source_class(info.USER_NAME), info.INFORMATION_CLASS)
        self.assertEqual(info.source_class(info.CLIENT_ADDRESS_CLASS), info.CLIENT_CLASS)
        self.assertIsNone(info.source_class(4))


class ProcessListTest(unittest.TestCase):
    def parse(self, data):
        return server.processes_answer(server.parse_answer(rpc.RpcWinStationGetAllProcesses(), data))

    def test_processes_decode_with_session_pid_and_name(self):
        data = processes_answer_bytes([(0, 4, "System", None), (2, 5120, "winword.exe", b"\x01\x05" + bytes(22)),
                                       (3, 77, None, None)])
        self.assertEqual(self.parse(data), [(0, 4, "System".encode("utf-16le")),
                                            (2, 5120, "winword.exe".encode("utf-16le")), (3, 77, b"")])

    def test_empty_list(self):
        self.assertEqual(self.parse(processes_answer_bytes([])), [])
        null = Ndr().put("L", 0).put("L", 0).put("L", 0).put("B", 1).data
        self.assertEqual(self.parse(null), [])

    def test_long_name_and_unpaired_surrogate_survive(self):
        raw = ("p" * 300 + "\ud800").encode("utf-16le", "surrogatepass")
        data = Ndr().put("L", 0).put("L", 1).put("L", 0x20000).put("L", 1)
        data.put("L", 0x20004).put("L", 0).put("L", 0)
        process_struct(data, 1, 2, raw)
        data.put("L", len(raw) // 2).put("L", 0).put("L", len(raw) // 2).raw(raw).put("B", 1)
        self.assertEqual(self.parse(data.data), [(1, 2, raw)])

    def test_truncated_answer_is_invalid_data(self):
        data = processes_answer_bytes([(2, 5120, "winword.exe", None)])
        for cut in (6, 30, 100, len(data) - 8):
            with self.subTest(cut=cut):
                with self.assertRaises(server.WinStationError) as raised:
                    self.parse(data[:cut])
                self.assertEqual(raised.exception.code, server.ERROR_INVALID_DATA)


class FakeDce:
    """Records each call and answers the next canned bytes."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.calls = []
        self.disconnected = False

    def call(self, opnum, request):
        self.calls.append((opnum, request.getData()))

    def recv(self):
        return self.answers.pop(0)

    def disconnect(self):
        self.disconnected = True


class FakeSmb:
    closed = False

    def close(self):
        self.closed = True


def station(answers, owns_smb=False):
    """A WinStationServer already connected, talking to a FakeDce."""
    result = server.WinStationServer.__new__(server.WinStationServer)
    result.dce, result.smb, result.owns_smb = FakeDce(answers), FakeSmb(), owns_smb
    result.handle, result.buffers = HANDLE, {}
    return result


def status_answer(status, result):
    return struct.pack("<LB", status, result)


def query_answer_bytes(buffer):
    return Ndr().put("L", 0).put("L", 0x20000).conformant(buffer).put("L", len(buffer)).put("B", 1).data


class WinStationServerTest(unittest.TestCase):
    def test_sessions_page_through_the_list_until_no_more_entries(self):
        target = station([enumerate_answer_bytes(0, 1, logon_id(0, "Services", 4), 1),
                          enumerate_answer_bytes(0, 1, logon_id(3, "RDP-Tcp#2", 0), 2),
                          enumerate_answer_bytes(rpc.STATUS_NO_MORE_ENTRIES, 0, b"", 2)])
        self.assertEqual([s[0] for s in target.sessions()], [0, 3])
        indexes = [struct.unpack_from("<L", data, len(data) - 4)[0] for _, data in target.dce.calls]
        self.assertEqual(indexes, [0, 1, 2])

    def test_session_values_are_read_once_per_class_until_the_next_list(self):
        client = client_buffer(name="LINE7", build=7)
        target = station([query_answer_bytes(client), query_answer_bytes(information_buffer("bob", "D")),
                          enumerate_answer_bytes(rpc.STATUS_NO_MORE_ENTRIES, 0, b"", 0), query_answer_bytes(client)])
        self.assertEqual(target.query(2, info.CLIENT_NAME_CLASS), "LINE7\x00".encode("utf-16le"))
        self.assertEqual(target.query(2, info.CLIENT_BUILD), struct.pack("<L", 7))
        self.assertEqual(target.query(2, info.USER_NAME), "bob\x00".encode("utf-16le"))
        self.assertEqual(target.query(2, info.OEM_ID), b"\x00\x00")
        self.assertEqual(len(target.dce.calls), 2)
        target.sessions()
        target.query(2, info.CLIENT_NAME_CLASS)
        self.assertEqual([opnum for opnum, _ in target.dce.calls], [5, 5, 3, 5])
        with self.assertRaises(server.WinStationError) as raised:
            target.query(2, 4)
        self.assertEqual(raised.exception.code, server.ERROR_INVALID_PARAMETER)

    def test_short_session_buffer_is_invalid_data(self):
        target = station([query_answer_bytes(client_buffer()[:100])])
        with self.assertRaises(server.WinStationError) as raised:
            target.query(1, info.CLIENT_NAME_CLASS)
        self.assertEqual(raised.exception.code, server.ERROR_INVALID_DATA)

    def test_commands_send_their_call_and_report_failure(self):
        target = station([status_answer(0, 1), status_answer(0xC0000022, 0), status_answer(0, 1)])
        target.logoff(4, True)
        with self.assertRaises(server.WinStationError) as raised:
            target.disconnect(4, False)
        self.assertEqual(raised.exception.code, 5)
        target.terminate(99, 1)
        self.assertEqual(target.dce.calls, [(14, HANDLE + struct.pack("<LB", 4, 1)),
                                            (13, HANDLE + struct.pack("<LB", 4, 0)),
                                            (37, HANDLE + struct.pack("<LL", 99, 1))])

    def test_message_answers_the_response(self):
        target = station([struct.pack("<LLB", 0, 32001, 1)])
        self.assertEqual(target.message(1, "t", "m", 0, 0, False), 32001)

    def test_close_releases_the_handle_then_the_connection(self):
        for owns_smb in (False, True):
            with self.subTest(owns_smb=owns_smb):
                target = station([status_answer(0, 1)], owns_smb)
                target.close()
                self.assertEqual(target.dce.calls, [(1, HANDLE)])
                self.assertTrue(target.dce.disconnected)
                self.assertEqual(target.smb.closed, owns_smb)


class OpeningDce(FakeDce):
    def set_credentials(self, user, password, domain):
        self.credentials = (user, password, domain)

    def set_auth_level(self, level):
        self.level = level

    def connect(self):
        pass

    def bind(self, interface):
        self.bound = interface


class OpeningSmb(FakeSmb):
    def __init__(self, user):
        self.user = user

    def getRemoteName(self):
        return "ts1"

    def getCredentials(self):
        return (self.user, "pw", "PLANT", "", "", "", None, None)


class OpeningTest(unittest.TestCase):
    def open_with(self, answers, user=""):
        dce = OpeningDce(answers)
        original = server.transport.SMBTransport
        server.transport.SMBTransport = lambda *args, **kwargs: type("T", (), {"get_dce_rpc": lambda self: dce})()
        try:
            return server.WinStationServer(OpeningSmb(user), True), dce
        finally:
            server.transport.SMBTransport = original

    def test_handle_of_the_open_reply_goes_into_every_later_call(self):
        opened = struct.pack("<L", 0) + HANDLE + b"\x01"
        station, dce = self.open_with([opened, enumerate_answer_bytes(rpc.STATUS_NO_MORE_ENTRIES, 0, b"", 0)],
                                      user="op")
        self.assertEqual(station.handle, HANDLE)
        self.assertEqual(dce.credentials, ("op", "pw", "PLANT"))
        station.sessions()
        self.assertEqual(dce.calls[0], (0, b""))
        self.assertTrue(dce.calls[1][1].startswith(HANDLE))

    def test_refused_open_reports_its_status_and_drops_the_connection(self):
        with self.assertRaises(server.WinStationError) as raised:
            self.open_with([struct.pack("<L", 0xC0000022) + bytes(20) + b"\x00"])
        self.assertEqual(raised.exception.code, 5)


class HostileAnswerTest(unittest.TestCase):
    """Answers a server could send to break the reader: each is a WinStationError, quickly and in
    little memory."""

    def test_cases(self):
        million = 5000000
        cases = [
            ("session count in the millions", server.enumerate_answer, rpc.RpcWinStationEnumerate(),
             enumerate_answer_bytes(0, million, logon_id(1, "a", 0), 1)),
            ("session buffer length past the end", server.enumerate_answer, rpc.RpcWinStationEnumerate(),
             Ndr().put("L", 0).put("L", 1).put("L", 0x20000).put("L", million).raw(logon_id(1, "a", 0)).data),
            ("process array claiming millions", server.processes_answer, rpc.RpcWinStationGetAllProcesses(),
             Ndr().put("L", 0).put("L", million).put("L", 0x20000).put("L", million).data),
            ("value length past the end", server.query_answer, rpc.RpcWinStationQueryInformation(),
             Ndr().put("L", 0).put("L", 0x20000).put("L", million).raw(b"ab").data),
            ("empty answer", server.query_answer, rpc.RpcWinStationQueryInformation(), b""),
        ]
        for name, decode, request, data in cases:
            with self.subTest(case=name):
                with self.assertRaises(server.WinStationError):
                    decode(server.parse_answer(request, data))

    def test_page_index_that_stands_still_fails_the_list(self):
        page = enumerate_answer_bytes(0, 1, logon_id(1, "RDP-Tcp#1", 0), 1)
        target = station([page, page, page])
        with self.assertRaises(server.WinStationError) as raised:
            target.sessions()
        self.assertEqual(raised.exception.code, server.ERROR_INVALID_DATA)
        self.assertEqual(len(target.dce.calls), 2)


class MutatedAnswerTest(unittest.TestCase):
    """Answers with bytes changed, cut or added either decode or fail with a WinStationError."""

    def test_mutations_fail_cleanly(self):
        answers = [
            (rpc.RpcWinStationEnumerate(), server.enumerate_answer,
             enumerate_answer_bytes(0, 2, logon_id(1, "a", 0) + logon_id(2, "b", 4), 2)),
            (rpc.RpcWinStationQueryInformation(), server.query_answer,
             Ndr().put("L", 0).put("L", 0x20000).conformant(client_buffer(name="x")).put("L", 2296).put("B", 1).data),
            (rpc.RpcWinStationGetAllProcesses(), server.processes_answer,
             processes_answer_bytes([(1, 4, "a.exe", b"\x01\x01" + bytes(10)), (2, 8, None, None)])),
        ]
        generator = random.Random(1234)
        for request, decode, data in answers:
            for _ in range(400):
                mutated = bytearray(data)
                for _ in range(generator.randint(1, 4)):
                    mutated[generator.randrange(len(mutated))] = generator.randrange(256)
                if generator.random() < 0.3:
                    mutated = mutated[:generator.randrange(len(mutated))]
                with self.subTest(call=type(request).__name__, data=bytes(mutated).hex()):
                    try:
                        decode(server.parse_answer(request, bytes(mutated)))
                    except server.WinStationError:
                        pass


if __name__ == "__main__":
    unittest.main()
