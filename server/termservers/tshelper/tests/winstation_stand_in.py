#!/usr/bin/python3
"""A terminal server's WinStation pipe on 127.0.0.1:445: impacket's SMB server hands the pipe
Ctx_WinStation_API_Service to impacket's RPC server, whose answers are built byte by byte from the
published layouts. Every call that arrives is written as one JSON line to the log file named on the
command line; "ready" goes to standard output once both listen.

impacket's RPC server does not authenticate, so only the anonymous binding can be served here; nor
does it join fragmented requests (a session-list call carries a 4864-byte buffer, more than one
fragment), so the server below joins them before impacket reads the call.
"""
import json
import os
import struct
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from impacket import smbserver  # noqa: E402
from impacket.dcerpc.v5.rpcrt import (MSRPC_REQUEST, PFC_FIRST_FRAG, PFC_LAST_FRAG, DCERPCServer,  # noqa: E402
                                      MSRPCRequestHeader, MSRPCRespHeader)

import test_winstation as layouts  # noqa: E402

INTERFACE = ("5ca4a760-ebb1-11cf-8611-00a0245420ed", "1.0")
PIPE = "Ctx_WinStation_API_Service"
HANDLE = bytes(range(1, 21))
STATUS_NO_MORE_ENTRIES = 0x8000001A
SESSIONS = [(0, "Services", 4), (2, "RDP-Tcp#0", 0), (3, "RDP-Tcp#1", 4)]
CLIENTS = {2: dict(name="LINE7", address="10.1.2.3", build=9600, product=1, protocol=2, hardware=77,
                   program="C:\\apps\\line.exe", directory="C:\\tsclient"),
           3: dict(name="LINE8", family=23, build=7601)}
USERS = {2: ("alice", "PLANT"), 3: ("bob", "PLANT")}
PROCESSES = [(0, 4, "System", None), (2, 1234, "notepad.exe", b"\x01\x01" + bytes(10))]


class JoiningServer(DCERPCServer):
    """impacket's RPC server, reading a fragmented request whole."""

    def read_fragment(self):
        data = self._clientSock.recv(MSRPCRespHeader._SIZE)
        if not data:
            return None
        length = MSRPCRespHeader(data)["frag_len"]
        while len(data) < length:
            more = self._clientSock.recv(length - len(data))
            if not more:
                return None
            data += more
        return data

    def recv(self):
        first = self.read_fragment()
        if first is None or MSRPCRespHeader(first)["type"] != MSRPC_REQUEST:
            return first
        whole = MSRPCRequestHeader(first)
        body = whole["pduData"]
        flags = whole["flags"]
        while not flags & PFC_LAST_FRAG:
            fragment = self.read_fragment()
            if fragment is None:
                return None
            part = MSRPCRequestHeader(fragment)
            body += part["pduData"]
            flags = part["flags"]
        whole["pduData"] = body
        whole["flags"] |= PFC_FIRST_FRAG | PFC_LAST_FRAG
        whole["frag_len"] = MSRPCRequestHeader._SIZE + len(body)
        return whole.getData()


class Station:
    def __init__(self, log_path):
        self.log = open(log_path, "a", buffering=1)

    def record(self, opnum, data, **fields):
        fields.update(op=opnum, handle=data[:20] == HANDLE)
        self.log.write(json.dumps(fields) + "\n")

    def open(self, data):
        self.record(0, HANDLE)
        return struct.pack("<L", 0) + HANDLE + b"\x01"

    def close(self, data):
        self.record(1, data)
        return layouts.status_answer(0, 1)

    def enumerate(self, data):
        (index,) = struct.unpack_from("<L", data, len(data) - 4)
        self.record(3, data, index=index)
        if index >= len(SESSIONS):
            return layouts.enumerate_answer_bytes(STATUS_NO_MORE_ENTRIES, 0, None, index)
        entries = b"".join(layouts.logon_id(*session) for session in SESSIONS)
        return layouts.enumerate_answer_bytes(0, len(SESSIONS), entries, len(SESSIONS))

    def query(self, data):
        session_id, info_class = struct.unpack_from("<LL", data, 20)
        self.record(5, data, session=session_id, win_station_class=info_class)
        if info_class == 8:
            buffer = layouts.information_buffer(*USERS.get(session_id, ("", "")))
        else:
            buffer = layouts.client_buffer(**CLIENTS.get(session_id, {}))
        return layouts.query_answer_bytes(buffer)

    def message(self, data):
        (session_id,) = struct.unpack_from("<L", data, 20)
        self.record(7, data, session=session_id)
        return struct.pack("<LLB", 0, 1, 1)

    def session_call(self, opnum):
        def call(data):
            session_id, wait = struct.unpack_from("<LB", data, 20)
            self.record(opnum, data, session=session_id, wait=wait)
            return layouts.status_answer(0, 1)
        return call

    def terminate(self, data):
        pid, exit_code = struct.unpack_from("<LL", data, 20)
        self.record(37, data, pid=pid, exit=exit_code)
        return layouts.status_answer(0, 1)

    def processes(self, data):
        self.record(43, data)
        return layouts.processes_answer_bytes(PROCESSES)

    def callbacks(self):
        return {0: self.open, 1: self.close, 3: self.enumerate, 5: self.query, 7: self.message,
                13: self.session_call(13), 14: self.session_call(14), 37: self.terminate, 43: self.processes}


def main():
    station = Station(sys.argv[1])
    rpc = JoiningServer()
    rpc.daemon = True
    rpc.addCallbacks(INTERFACE, "\\PIPE\\" + PIPE, station.callbacks())
    smb = smbserver.SimpleSMBServer(listenAddress="127.0.0.1", listenPort=445)
    smb.registerNamedPipe(PIPE, ("127.0.0.1", rpc.getListenPort()))
    rpc.start()
    print("ready", flush=True)
    smb.start()


if __name__ == "__main__":
    main()
