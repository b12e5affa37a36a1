"""WMI objects encoded the way a Windows server marshals them (an encoding unit holding a decorated
instance block: its class part, then the instance's null table, values and heap), for feeding
impacket's own decoder."""
import struct

CIM_SINT32, CIM_UINT32, CIM_SINT64, CIM_UINT64 = 3, 19, 20, 21
CIM_STRING, CIM_DATETIME, CIM_BOOLEAN = 8, 101, 11
TYPE_NAMES = {CIM_SINT32: "sint32", CIM_UINT32: "uint32", CIM_SINT64: "sint64", CIM_UINT64: "uint64",
              CIM_STRING: "string", CIM_DATETIME: "datetime"}
VALUE_FORMATS = {CIM_SINT32: "<l", CIM_UINT32: "<L", CIM_SINT64: "<q", CIM_UINT64: "<Q"}
KEY_QUALIFIER, CIMTYPE_QUALIFIER = 0x80000001, 0x8000000A


def encoded_string(text):
    """Latin-1 text with the ASCII flag, as WMI stores it when it fits."""
    return b"\x00" + text.encode("latin-1") + b"\x00"


class Heap:
    def __init__(self):
        self.data = b""

    def add(self, data):
        offset = len(self.data)
        self.data += data
        return offset

    def encode(self):
        return struct.pack("<L", len(self.data) | 0x80000000) + self.data


def value_size(kind):
    return struct.calcsize(VALUE_FORMATS.get(kind, "<L"))


def qualifier_set(qualifiers):
    body = b"".join(qualifiers)
    return struct.pack("<L", 4 + len(body)) + body


def class_part(name, properties, heap):
    """properties: (name, CIM type, is key) in declaration order."""
    class_name = heap.add(encoded_string(name))
    offsets, offset = [], 0
    for _, kind, _ in properties:
        offsets.append(offset)
        offset += value_size(kind)
    lookup = []
    for order, (prop, kind, key) in enumerate(properties):
        prop_name = heap.add(encoded_string(prop))
        type_name = heap.add(encoded_string(TYPE_NAMES[kind]))
        qualifiers = [struct.pack("<LBLL", CIMTYPE_QUALIFIER, 0, CIM_STRING, type_name)]
        if key:
            qualifiers.append(struct.pack("<LBLH", KEY_QUALIFIER, 0, CIM_BOOLEAN, 0xFFFF))
        info = struct.pack("<LHLL", kind, order, offsets[order], class_name) + qualifier_set(qualifiers)
        lookup.append((prop, prop_name, heap.add(info)))
    nd_length = (len(properties) - 1) // 4 + 1
    # Defaults of the class: all null.
    nd_table = bytes([0x55] * nd_length) + bytes(offset)
    table = struct.pack("<L", len(lookup)) + b"".join(
        struct.pack("<LL", name_ref, info_ref) for _, name_ref, info_ref in sorted(lookup, key=lambda e: e[0].lower()))
    derivation = encoded_string("CIM_ManagedSystemElement")
    derivation = struct.pack("<L", 4 + len(derivation) + 4) + derivation + struct.pack("<L", len(derivation))
    body = derivation + qualifier_set([]) + table + nd_table + heap.encode()
    header_length = 4 + 1 + 4 + 4
    return struct.pack("<LBLL", header_length + len(body), 0, class_name, len(nd_table)) + body


def instance(class_name, properties, values, server="TS1", namespace="root\\cimv2"):
    """An encoding unit of one instance; values maps property names to values (None for null)."""
    part = class_part(class_name, properties, Heap())
    heap = Heap()
    name_ref = heap.add(encoded_string(class_name))
    nd_bits, table = 0, b""
    for order, (prop, kind, _) in enumerate(properties):
        value = values.get(prop)
        if value is None:
            nd_bits |= 1 << (2 * order)
            table += bytes(value_size(kind))
        elif kind in VALUE_FORMATS:
            table += struct.pack(VALUE_FORMATS[kind], value)
        else:
            table += struct.pack("<L", heap.add(encoded_string(value)))
    nd_length = (len(properties) - 1) // 4 + 1
    data = nd_bits.to_bytes(nd_length, "little") + table
    instance_qualifiers = qualifier_set([]) + b"\x01"
    rest = struct.pack("<BL", 0, name_ref) + data + instance_qualifiers + heap.encode()
    instance_part = part + struct.pack("<L", 4 + len(rest)) + rest
    decoration = encoded_string(server) + encoded_string(namespace)
    block = b"\x06" + decoration + instance_part
    return struct.pack("<LL", 0x12345678, len(block)) + block
