"""One terminal server's WinStation interface: the RPC binding over its IPC$ pipe and the server handle."""
import struct

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.rpcrt import RPC_C_AUTHN_LEVEL_PKT_PRIVACY

import winstation_info as info
import winstation_rpc as rpc

ERROR_INVALID_PARAMETER = 87
ERROR_INVALID_DATA = 13
# Sessions asked for per enumeration call, and calls per enumeration at most.
ENUMERATE_BATCH = 64
ENUMERATE_CALLS = 1024
MAX_PROCESSES = 0x8000
MAX_MESSAGE_BYTES = 1024


class WinStationError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def checked(answer):
    """The answer of a call that succeeded; WinStationError with its Win32 code otherwise."""
    if not answer["Result"]:
        raise WinStationError(rpc.win32_error(answer["pResult"]))
    return answer


def message_array(text):
    """The UTF-16 units of a message text and its length in bytes; the array holds as many units as
    the length says, so a server reading either count finds the whole text."""
    units, length = rpc.wide_text(text)
    if length > MAX_MESSAGE_BYTES:
        raise WinStationError(ERROR_INVALID_PARAMETER)
    return units + [0] * (length - len(units)), length


def enumerate_request(handle, index):
    request = rpc.RpcWinStationEnumerate()
    request["hServer"] = handle
    request["pEntries"] = ENUMERATE_BATCH
    request["pLogonId"] = rpc.byte_buffer(ENUMERATE_BATCH * info.LOGONID_SIZE)
    request["pByteCount"] = ENUMERATE_BATCH * info.LOGONID_SIZE
    request["pIndex"] = index
    return request


def pointed_bytes(answer, name):
    """The bytes a unique pointer of an answer points at; none for a null pointer."""
    return b"".join(answer[name]) if answer.fields[name]["ReferentID"] else b""


def parse_answer(request, data):
    """The answer to a call from its NDR bytes; bytes that do not fit its layout are ERROR_INVALID_DATA."""
    answer_class = getattr(rpc, type(request).__name__ + "Response")
    try:
        return answer_class(data)
    except Exception:
        raise WinStationError(ERROR_INVALID_DATA)


def enumerate_answer(answer):
    """(sessions, finished, next index) of one enumeration answer."""
    if answer["pResult"] == rpc.STATUS_NO_MORE_ENTRIES:
        return [], True, answer["pIndex"]
    checked(answer)
    try:
        sessions = info.decode_logon_ids(pointed_bytes(answer, "pLogonId"), answer["pEntries"])
    except info.WinStationDataError:
        raise WinStationError(ERROR_INVALID_DATA)
    return sessions, len(sessions) == 0, answer["pIndex"]


def query_request(handle, session_id, win_station_class):
    size = info.INFORMATION_SIZE if win_station_class == info.INFORMATION_CLASS else info.CLIENT_SIZE
    request = rpc.RpcWinStationQueryInformation()
    request["hServer"] = handle
    request["LogonId"] = session_id
    request["WinStationInformationClass"] = win_station_class
    request["pWinStationInformation"] = rpc.byte_buffer(size)
    request["WinStationInformationLength"] = size
    return request


def query_answer(answer):
    checked(answer)
    return pointed_bytes(answer, "pWinStationInformation")[:answer["pReturnLength"]]


def message_request(handle, session_id, title, message, style, timeout, wait):
    request = rpc.RpcWinStationSendMessage()
    request["hServer"] = handle
    request["LogonId"] = session_id
    request["pTitle"], request["TitleLength"] = message_array(title)
    request["pMessage"], request["MessageLength"] = message_array(message)
    request["Style"] = style
    request["Timeout"] = timeout
    request["DoNotWait"] = 0 if wait else 1
    return request


def processes_answer(answer):
    """(session id, process id, image name bytes) of every process in the answer."""
    checked(answer)
    if not answer.fields["ppTsAllProcessesInfo"]["ReferentID"]:
        return []
    processes = []
    for entry in answer["ppTsAllProcessesInfo"][:answer["pNumberOfProcesses"]]:
        if not entry.fields["pTsProcessInfo"]["ReferentID"]:
            continue
        process = entry["pTsProcessInfo"]
        name = process["ImageName"]
        units = name["Buffer"] if name.fields["Buffer"]["ReferentID"] else []
        processes.append((process["SessionId"], process["UniqueProcessId"], struct.pack("<%dH" % len(units), *units)))
    return processes


class WinStationServer:
    """The RPC connection to one server over the pipe of an SMB session; calls are authenticated as
    the session's user when it has one."""

    def __init__(self, smb, owns_smb):
        self.smb = smb
        self.owns_smb = owns_smb
        rpc_transport = transport.SMBTransport(smb.getRemoteName(), filename=rpc.PIPE, smb_connection=smb)
        self.dce = rpc_transport.get_dce_rpc()
        user, password, domain = smb.getCredentials()[:3]
        if user:
            self.dce.set_credentials(user, password, domain)
            self.dce.set_auth_level(RPC_C_AUTHN_LEVEL_PKT_PRIVACY)
        self.handle = None
        self.buffers = {}
        try:
            self.dce.connect()
            self.dce.bind(rpc.INTERFACE)
            answer = checked(self.call(rpc.RpcWinStationOpenServer()))
        except Exception:
            try:
                self.release()
            except Exception:
                pass  # the first failure is the one to report
            raise
        # impacket hands a structure of one Data field back as that field's bytes.
        self.handle = answer["phServer"]

    def call(self, request):
        self.dce.call(request.opnum, request)
        return parse_answer(request, self.dce.recv())

    def release(self):
        try:
            self.dce.disconnect()
        finally:
            if self.owns_smb:
                self.smb.close()

    def close(self):
        try:
            request = rpc.RpcWinStationCloseServer()
            request["hServer"] = self.handle
            self.call(request)
        finally:
            self.release()

    def sessions(self):
        # A new list starts a new pass: the session values read before may be stale.
        self.buffers.clear()
        found, index = [], 0
        for _ in range(ENUMERATE_CALLS):
            batch, finished, next_index = enumerate_answer(self.call(enumerate_request(self.handle, index)))
            found.extend(batch)
            if finished:
                break
            # A server that does not move on would hand out the same page again and again.
            if next_index <= index:
                raise WinStationError(ERROR_INVALID_DATA)
            index = next_index
        return found

    def query(self, session_id, info_class):
        if info_class in info.EMPTY_CLASSES:
            return info.class_value(info_class, b"")
        source = info.source_class(info_class)
        if source is None:
            raise WinStationError(ERROR_INVALID_PARAMETER)
        # One session's buffers serve all its classes until the next enumeration.
        key = (session_id, source)
        if key not in self.buffers:
            self.buffers[key] = query_answer(self.call(query_request(self.handle, session_id, source)))
        try:
            return info.class_value(info_class, self.buffers[key])
        except info.WinStationDataError:
            raise WinStationError(ERROR_INVALID_DATA)

    def session_call(self, call, session_id, wait):
        request = call()
        request["hServer"] = self.handle
        request["LogonId"] = session_id
        request["bWait"] = 1 if wait else 0
        checked(self.call(request))

    def logoff(self, session_id, wait):
        self.session_call(rpc.RpcWinStationReset, session_id, wait)

    def disconnect(self, session_id, wait):
        self.session_call(rpc.RpcWinStationDisconnect, session_id, wait)

    def message(self, session_id, title, message, style, timeout, wait):
        answer = checked(self.call(message_request(self.handle, session_id, title, message, style, timeout, wait)))
        return answer["pResponse"]

    def processes(self):
        request = rpc.RpcWinStationGetAllProcesses()
        request["hServer"] = self.handle
        request["Level"] = 0
        request["pNumberOfProcesses"] = MAX_PROCESSES
        return processes_answer(self.call(request))

    def terminate(self, process_id, exit_code):
        request = rpc.RpcWinStationTerminateProcess()
        request["hServer"] = self.handle
        request["ProcessId"] = process_id
        request["ExitCode"] = exit_code
        checked(self.call(request))
