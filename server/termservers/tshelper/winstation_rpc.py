"""Calls of the terminal server's legacy WinStation RPC interface, as NDR structures.

impacket finds the answer class of a call by its name plus "Response" in the call's module, so
every call and its answer live here together.
"""
from impacket.dcerpc.v5.dtypes import BOOLEAN, DWORD, LARGE_INTEGER, LONG, ULONG, USHORT
from impacket.dcerpc.v5.ndr import (NDRCALL, NDRPOINTER, NDRSTRUCT, NDRUniConformantArray,
                                    NDRUniConformantVaryingArray)
from impacket.uuid import uuidtup_to_bin

INTERFACE = uuidtup_to_bin(("5ca4a760-ebb1-11cf-8611-00a0245420ed", "1.0"))
# The pipe as opened on IPC$; its RPC endpoint name carries "\pipe" in front.
PIPE = r"\Ctx_WinStation_API_Service"

STATUS_SUCCESS = 0
STATUS_NO_MORE_ENTRIES = 0x8000001A
# NT status of a failed call to the Win32 code the server acts on.
NT_STATUS_TO_WIN32 = {
    0xC0000022: 5,     # access denied
    0xC000000D: 87,    # invalid parameter
    0xC0000003: 87,    # invalid information class
    0xC0000023: 122,   # buffer too small
    0xC0000004: 24,    # length mismatch
    0xC0000017: 8,     # no memory
    0xC0000120: 1223,  # cancelled: the service is stopping
}
ERROR_GEN_FAILURE = 31


def win32_error(status):
    """The Win32 code of a call's failure status."""
    status &= 0xFFFFFFFF
    if status & 0xFFFF0000 == 0x80070000:
        return status & 0xFFFF
    return NT_STATUS_TO_WIN32.get(status, ERROR_GEN_FAILURE)


class SERVER_HANDLE(NDRSTRUCT):
    structure = (("Data", "20s=b''"),)

    # A context handle aligns to 4; impacket would align the 20 bytes to their own size.
    def getAlignment(self):
        return 4


class CHAR_ARRAY(NDRUniConformantArray):
    item = "c"


class PCHAR_ARRAY(NDRPOINTER):
    referent = (("Data", CHAR_ARRAY),)


class WCHAR_ARRAY(NDRUniConformantArray):
    item = "<H"


class WCHAR_VARYING_ARRAY(NDRUniConformantVaryingArray):
    item = "<H"


class PWCHAR_VARYING_ARRAY(NDRPOINTER):
    referent = (("Data", WCHAR_VARYING_ARRAY),)


# Names stay UTF-16 code units: one unpaired surrogate must not cost the whole list.
class TS_UNICODE_STRING(NDRSTRUCT):
    structure = (("Length", USHORT), ("MaximumLength", USHORT), ("Buffer", PWCHAR_VARYING_ARRAY))


class TS_SYS_PROCESS_INFORMATION(NDRSTRUCT):
    # SIZE_T travels as 32 bits in NDR.
    structure = (
        ("NextEntryOffset", ULONG),
        ("NumberOfThreads", ULONG),
        ("SpareLi1", LARGE_INTEGER),
        ("SpareLi2", LARGE_INTEGER),
        ("SpareLi3", LARGE_INTEGER),
        ("CreateTime", LARGE_INTEGER),
        ("UserTime", LARGE_INTEGER),
        ("KernelTime", LARGE_INTEGER),
        ("ImageName", TS_UNICODE_STRING),
        ("BasePriority", LONG),
        ("UniqueProcessId", DWORD),
        ("InheritedFromUniqueProcessId", DWORD),
        ("HandleCount", ULONG),
        ("SessionId", ULONG),
        ("SpareUl3", ULONG),
        ("PeakVirtualSize", ULONG),
        ("VirtualSize", ULONG),
        ("PageFaultCount", ULONG),
        ("PeakWorkingSetSize", ULONG),
        ("WorkingSetSize", ULONG),
        ("QuotaPeakPagedPoolUsage", ULONG),
        ("QuotaPagedPoolUsage", ULONG),
        ("QuotaPeakNonPagedPoolUsage", ULONG),
        ("QuotaNonPagedPoolUsage", ULONG),
        ("PagefileUsage", ULONG),
        ("PeakPagefileUsage", ULONG),
        ("PrivatePageCount", ULONG),
    )


class PTS_SYS_PROCESS_INFORMATION(NDRPOINTER):
    referent = (("Data", TS_SYS_PROCESS_INFORMATION),)


class TS_ALL_PROCESSES_INFO(NDRSTRUCT):
    structure = (
        ("pTsProcessInfo", PTS_SYS_PROCESS_INFORMATION),
        ("SizeOfSid", DWORD),
        ("pSid", PCHAR_ARRAY),
    )


class TS_ALL_PROCESSES_INFO_ARRAY(NDRUniConformantArray):
    item = TS_ALL_PROCESSES_INFO


class PTS_ALL_PROCESSES_INFO_ARRAY(NDRPOINTER):
    referent = (("Data", TS_ALL_PROCESSES_INFO_ARRAY),)


# Every call answers a BOOLEAN; it is named Result so that impacket does not read it as an error code.
class StatusResponse(NDRCALL):
    structure = (("pResult", DWORD), ("Result", BOOLEAN))


class RpcWinStationOpenServer(NDRCALL):
    opnum = 0
    structure = ()


class RpcWinStationOpenServerResponse(NDRCALL):
    structure = (("pResult", DWORD), ("phServer", SERVER_HANDLE), ("Result", BOOLEAN))


class RpcWinStationCloseServer(NDRCALL):
    opnum = 1
    structure = (("hServer", SERVER_HANDLE),)


class RpcWinStationCloseServerResponse(StatusResponse):
    pass


class RpcWinStationEnumerate(NDRCALL):
    opnum = 3
    structure = (
        ("hServer", SERVER_HANDLE),
        ("pEntries", ULONG),
        ("pLogonId", PCHAR_ARRAY),
        ("pByteCount", ULONG),
        ("pIndex", ULONG),
    )


class RpcWinStationEnumerateResponse(NDRCALL):
    structure = (
        ("pResult", DWORD),
        ("pEntries", ULONG),
        ("pLogonId", PCHAR_ARRAY),
        ("pByteCount", ULONG),
        ("pIndex", ULONG),
        ("Result", BOOLEAN),
    )


class RpcWinStationQueryInformation(NDRCALL):
    opnum = 5
    structure = (
        ("hServer", SERVER_HANDLE),
        ("LogonId", DWORD),
        ("WinStationInformationClass", DWORD),
        ("pWinStationInformation", PCHAR_ARRAY),
        ("WinStationInformationLength", DWORD),
    )


class RpcWinStationQueryInformationResponse(NDRCALL):
    structure = (
        ("pResult", DWORD),
        ("pWinStationInformation", PCHAR_ARRAY),
        ("pReturnLength", DWORD),
        ("Result", BOOLEAN),
    )


class RpcWinStationSendMessage(NDRCALL):
    opnum = 7
    structure = (
        ("hServer", SERVER_HANDLE),
        ("LogonId", DWORD),
        ("pTitle", WCHAR_ARRAY),
        ("TitleLength", DWORD),
        ("pMessage", WCHAR_ARRAY),
        ("MessageLength", DWORD),
        ("Style", DWORD),
        ("Timeout", DWORD),
        ("DoNotWait", BOOLEAN),
    )


class RpcWinStationSendMessageResponse(NDRCALL):
    structure = (("pResult", DWORD), ("pResponse", DWORD), ("Result", BOOLEAN))


class RpcWinStationDisconnect(NDRCALL):
    opnum = 13
    structure = (("hServer", SERVER_HANDLE), ("LogonId", DWORD), ("bWait", BOOLEAN))


class RpcWinStationDisconnectResponse(StatusResponse):
    pass


class RpcWinStationReset(RpcWinStationDisconnect):
    opnum = 14


class RpcWinStationResetResponse(StatusResponse):
    pass


class RpcWinStationTerminateProcess(NDRCALL):
    opnum = 37
    structure = (("hServer", SERVER_HANDLE), ("ProcessId", DWORD), ("ExitCode", DWORD))


class RpcWinStationTerminateProcessResponse(StatusResponse):
    pass


class RpcWinStationGetAllProcesses(NDRCALL):
    opnum = 43
    structure = (("hServer", SERVER_HANDLE), ("Level", ULONG), ("pNumberOfProcesses", ULONG))


class RpcWinStationGetAllProcessesResponse(NDRCALL):
    structure = (
        ("pResult", DWORD),
        ("pNumberOfProcesses", ULONG),
        ("ppTsAllProcessesInfo", PTS_ALL_PROCESSES_INFO_ARRAY),
        ("Result", BOOLEAN),
    )


def byte_buffer(size):
    """A zeroed [in, out, unique, size_is] buffer of size bytes."""
    buffer = PCHAR_ARRAY()
    buffer["Data"] = b"\x00" * size
    return buffer


def wide_text(text):
    """A text as its UTF-16 code units with the terminating NUL, and its length in bytes."""
    units = list(memoryview((text + "\x00").encode("utf-16le")).cast("H"))
    return units, 2 * len(units)
