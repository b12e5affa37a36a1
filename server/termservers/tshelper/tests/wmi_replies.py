#!/usr/bin/python3
"""Prints, as one JSON object, the helper's answers for the properties of WMI objects encoded as a
Windows server sends them and decoded by impacket: {class: [{property: value}, ...]}. The C++
tests read them as the server reads the helper's answers."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_wmi_values as source  # noqa: E402
import wmio  # noqa: E402
from wmi_values import WmiHeld  # noqa: E402

U32, U64, TEXT = wmio.CIM_UINT32, wmio.CIM_UINT64, wmio.CIM_STRING
START = 133000000000000000  # 100-ns units since 1601: late 2022
OBJECTS = {
    "Win32_OperatingSystem": ([("Caption", TEXT, False), ("CSDVersion", TEXT, False), ("Name", TEXT, True),
                               ("Version", TEXT, False), ("FreePhysicalMemory", U64, False),
                               ("FreeVirtualMemory", U64, False), ("TotalVirtualMemorySize", U64, False),
                               ("TotalVisibleMemorySize", U64, False)],
                              [{"Caption": "Windows Server", "Name": "Windows|C:\\Windows|\\Device\\Disk0",
                                "Version": "10.0.17763", "FreePhysicalMemory": 5000000000,
                                "FreeVirtualMemory": 9000000000, "TotalVirtualMemorySize": 12000000000,
                                "TotalVisibleMemorySize": 2**36}]),
    "Win32_Process": ([("Handle", TEXT, True), ("ProcessId", U32, False), ("SessionId", U32, False),
                       ("Name", TEXT, False), ("KernelModeTime", U64, False), ("UserModeTime", U64, False)],
                      [{"Handle": "1234", "ProcessId": 1234, "SessionId": 2, "Name": "line.exe",
                        "KernelModeTime": 123456789012345, "UserModeTime": 2**40 + 1}]),
    "Win32_Processor": ([("DeviceID", TEXT, True), ("CurrentClockSpeed", U32, False), ("Name", TEXT, False)],
                        [{"DeviceID": "CPU0", "CurrentClockSpeed": 2400, "Name": "Xeon"}]),
}
PERF = [("Name", TEXT, True), ("Frequency_PerfTime", U64, False), ("PercentPrivilegedTime", U64, False),
        ("PercentProcessorTime", U64, False), ("PercentUserTime", U64, False), ("TimeStamp_Sys100NS", U64, False),
        ("Timestamp_PerfTime", U64, False)]


def perf_sample(seconds, idle, user, privileged):
    return [{"Name": name, "Frequency_PerfTime": 10000000, "PercentProcessorTime": idle, "PercentUserTime": user,
             "PercentPrivilegedTime": privileged, "TimeStamp_Sys100NS": START + seconds * 10000000,
             "Timestamp_PerfTime": (3600 * 24 * 50 + seconds) * 10000000} for name in ("0", "_Total")]


# The names the monitor asks for, as it spells them.
ASKED = {
    "Win32_OperatingSystem": ["Caption", "CSDVersion", "Version", "FreePhysicalMemory", "FreeVirtualMemory",
                              "TotalVirtualMemorySize", "TotalVisibleMemorySize", "__PATH"],
    "Win32_Process": ["ProcessId", "SessionId", "Name", "KernelModeTime", "UserModeTime"],
    "Win32_Processor": ["DeviceId", "CurrentClockSpeed", "Name"],
    "Win32_PerfRawData_PerfOS_Processor": ["Name", "TimeStamp_Sys100NS", "Timestamp_PerfTime", "Frequency_PerfTime",
                                           "PercentProcessorTime", "PercentUserTime", "PercentPrivilegedTime"],
}


def answers(class_name, properties, values):
    held = WmiHeld(source.decoded(wmio.instance(class_name, properties, values)), "TS1", "root\\cimv2")
    return {name: held.value(name) for name in ASKED[class_name]}


def main():
    out = {name: [answers(name, props, values) for values in instances] for name, (props, instances) in OBJECTS.items()}
    # Two samples one second apart: a quarter idle, half in user mode, a quarter privileged.
    first = perf_sample(0, 5 * 10**15, 3 * 10**15, 10**15)
    second = perf_sample(1, 5 * 10**15 + 2500000, 3 * 10**15 + 5000000, 10**15 + 2500000)
    out["Perf1"] = [answers("Win32_PerfRawData_PerfOS_Processor", PERF, values) for values in first]
    out["Perf2"] = [answers("Win32_PerfRawData_PerfOS_Processor", PERF, values) for values in second]
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
