"""WMI objects as a Windows server encodes them, through impacket's decoder and the helper's
value mapping: 64-bit integers arrive whole as text, paths are built from class and keys, and
hostile encodings give error answers."""
import importlib.machinery
import importlib.util
import os
import struct
import sys
import tracemalloc
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)

from impacket.dcerpc.v5.dcom import wmi  # noqa: E402

import wmi_values  # noqa: E402
import wmio  # noqa: E402


def load_helper():
    path = os.path.join(HERE, "..", "..", "brevane-tshelper")
    loader = importlib.machinery.SourceFileLoader("brevane_tshelper", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


helper = load_helper()


def decoded(data):
    """impacket's class object over an encoding, as its constructor builds it from a marshalled reply."""
    obj = wmi.IWbemClassObject.__new__(wmi.IWbemClassObject)
    obj.__dict__["encodingUnit"] = wmi.ENCODING_UNIT(data)
    obj.parseObject()
    return obj


OS_PROPERTIES = [("Caption", wmio.CIM_STRING, False), ("FreePhysicalMemory", wmio.CIM_UINT64, False),
                 ("LocalDateTime", wmio.CIM_DATETIME, False), ("Name", wmio.CIM_STRING, True),
                 ("NumberOfProcesses", wmio.CIM_UINT32, False), ("CurrentTimeZone", wmio.CIM_SINT32, False),
                 ("TotalVisibleMemorySize", wmio.CIM_UINT64, False), ("Bias", wmio.CIM_SINT64, False),
                 ("CSDVersion", wmio.CIM_STRING, False)]
OS_VALUES = {"Caption": "Windows Server", "FreePhysicalMemory": 6 * 2**32 + 17, "LocalDateTime":
             "20261215093000.000000+060", "Name": 'Windows|C:\\Windows|"1"', "NumberOfProcesses": 4000000000,
             "CurrentTimeZone": -300, "TotalVisibleMemorySize": 2**64 - 1, "Bias": -2**63, "CSDVersion": None}


class Walk:
    """An instance walk whose next object is decoded from bytes, as impacket's Next does."""

    def __init__(self, data):
        self.data = data

    def Next(self, timeout, count):
        return [decoded(self.data)]


def held_walk(real, data):
    return real.keep(wmi_values.WmiHeld(Walk(data), "TS1", "root\\cimv2"))


class ValueTest(unittest.TestCase):
    def setUp(self):
        self.real = helper.Real()

    def prop(self, handle, name):
        return self.real.wmi_prop({"handle": handle, "name": name})

    def test_each_type_arrives_as_windows_hands_it_over(self):
        found = self.real.wmi_next({"handle": held_walk(self.real, wmio.instance("Win32_OperatingSystem", OS_PROPERTIES,
                                                                                 OS_VALUES))})
        self.assertEqual(found["hr"], 0)
        expected = {"Caption": "Windows Server", "FreePhysicalMemory": str(6 * 2**32 + 17),
                    "LocalDateTime": "20261215093000.000000+060", "NumberOfProcesses": 4000000000,
                    "CurrentTimeZone": -300, "TotalVisibleMemorySize": "18446744073709551615",
                    "Bias": "-9223372036854775808", "CSDVersion": None,
                    "__CLASS": "Win32_OperatingSystem",
                    "__RELPATH": 'Win32_OperatingSystem.Name="Windows|C:\\\\Windows|\\"1\\""',
                    "__PATH": '\\\\TS1\\root\\cimv2:Win32_OperatingSystem.Name="Windows|C:\\\\Windows|\\"1\\""'}
        for name, value in expected.items():
            with self.subTest(name=name):
                self.assertEqual(self.prop(found["handle"], name), {"hr": 0, "value": value})
        self.assertEqual(self.prop(found["handle"], "NoSuchProperty"), {"hr": helper.WBEM_E_NOT_FOUND})

    def test_paths_of_the_classes_the_monitor_calls(self):
        cases = [
            ("Win32_Service", [("Name", wmio.CIM_STRING, True), ("State", wmio.CIM_STRING, False)],
             {"Name": "TermService", "State": "Running"}, 'Win32_Service.Name="TermService"'),
            ("Win32_Process", [("Handle", wmio.CIM_STRING, True), ("ProcessId", wmio.CIM_UINT32, False)],
             {"Handle": "4", "ProcessId": 4}, 'Win32_Process.Handle="4"'),
            ("Win32_PerfRawData_PerfOS_Processor", [("Name", wmio.CIM_STRING, True)], {"Name": "_Total"},
             'Win32_PerfRawData_PerfOS_Processor.Name="_Total"'),
            ("Win32_PerfRawData_TermService_TerminalServices", [("ActiveSessions", wmio.CIM_UINT32, False)],
             {"ActiveSessions": 3}, "Win32_PerfRawData_TermService_TerminalServices=@"),
            ("Sample_Keys", [("B", wmio.CIM_UINT32, True), ("a", wmio.CIM_UINT64, True)],
             {"B": 7, "a": 2**40}, "Sample_Keys.a=1099511627776,B=7"),
        ]
        for class_name, properties, values, relative in cases:
            with self.subTest(class_name=class_name):
                held = wmi_values.WmiHeld(decoded(wmio.instance(class_name, properties, values, server="HOST7")),
                                          "10.0.0.1", "root\\cimv2")
                self.assertEqual(held.value("__RELPATH"), relative)
                self.assertEqual(held.value("__PATH"), "\\\\HOST7\\root\\cimv2:" + relative)

    def test_namespace_of_a_locator_path(self):
        for path, expected in [("\\\\ts1\\root\\cimv2", ("ts1", "root\\cimv2")), ("root\\wmi", (".", "root\\wmi")),
                               ("//ts2/root/cimv2", ("ts2", "root\\cimv2")), ("", (".", ""))]:
            with self.subTest(path=path):
                self.assertEqual(wmi_values.namespace_of(path), expected)

    def test_value_outside_its_type_is_a_type_mismatch(self):
        for entry in [{"type": wmio.CIM_UINT32, "value": -1}, {"type": wmio.CIM_UINT64, "value": "12"},
                      {"type": wmio.CIM_SINT32, "value": 2**31}, {"type": wmio.CIM_STRING, "value": 5},
                      {"type": wmio.CIM_UINT64, "value": True}]:
            with self.subTest(entry=entry):
                with self.assertRaises(wmi_values.WmiValueError):
                    wmi_values.property_value(entry)


def hostile_encodings():
    good = wmio.instance("Win32_OperatingSystem", OS_PROPERTIES, OS_VALUES)
    block = 8  # signature and length
    property_count = good.index(struct.pack("<L", len(OS_PROPERTIES)), block + 40)
    cases = {"truncated %d" % size: good[:size] for size in (0, 7, 12, 40, len(good) // 2, len(good) - 3)}
    cases["object length past the end"] = good[:4] + struct.pack("<L", 0x7FFFFFF0) + good[8:]
    cases["property count in the millions"] = (good[:property_count] + struct.pack("<L", 5000000)
                                               + good[property_count + 4:])
    cases["class part length in the millions"] = good[:block + 1 + 10] + struct.pack("<L", 9000000) + good[block + 15:]
    cases["unknown property type"] = good.replace(struct.pack("<LH", wmio.CIM_UINT64, 1), struct.pack("<LH", 999, 1), 1)
    cases["wide value declared as text"] = good.replace(struct.pack("<LH", wmio.CIM_UINT64, 1),
                                                        struct.pack("<LH", wmio.CIM_STRING, 1), 1)
    cases["null key"] = wmio.instance("Win32_Service", [("Name", wmio.CIM_STRING, True)], {"Name": None})
    return cases


class HostileEncodingTest(unittest.TestCase):
    def test_every_case_is_an_error_answer_or_a_value(self):
        real = helper.Real()
        for name, data in hostile_encodings().items():
            with self.subTest(case=name):
                tracemalloc.start()
                found = real.wmi_next({"handle": held_walk(real, data)})
                answers = [found]
                if found["hr"] == 0:
                    answers += [real.wmi_prop({"handle": found["handle"], "name": prop})
                                for prop, _, _ in OS_PROPERTIES + [("__PATH", 0, 0), ("__RELPATH", 0, 0)]]
                peak = tracemalloc.get_traced_memory()[1]
                tracemalloc.stop()
                for answer in answers:
                    self.assertIn("hr", answer)
                    if answer["hr"] == 0 and "value" in answer:
                        self.assertIsInstance(answer["value"], (int, str, dict, type(None)))
                self.assertLess(peak, 64 * 1024 * 1024)


if __name__ == "__main__":
    unittest.main()
