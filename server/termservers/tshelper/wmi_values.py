"""Property values and object paths of WMI objects as impacket decodes them.

Values go to the server the way WMI hands them to its callers: 32-bit and smaller integers as
numbers, 64-bit integers as decimal text, strings and datetimes as text; any other type is marked
as such. impacket keeps no system properties, so the paths are built from the class and its keys
the way WMI writes them.
"""

CIM_SINT8, CIM_UINT8, CIM_SINT16, CIM_UINT16, CIM_SINT32, CIM_UINT32 = 16, 17, 2, 18, 3, 19
CIM_SINT64, CIM_UINT64 = 20, 21
CIM_STRING, CIM_DATETIME, CIM_REFERENCE = 8, 101, 102
CIM_ARRAY_FLAG = 0x2000
CIM_INHERITED_FLAG = 0x4000
SMALL_INTEGERS = {CIM_SINT8: (-0x80, 0x7F), CIM_UINT8: (0, 0xFF), CIM_SINT16: (-0x8000, 0x7FFF),
                  CIM_UINT16: (0, 0xFFFF), CIM_SINT32: (-0x80000000, 0x7FFFFFFF), CIM_UINT32: (0, 0xFFFFFFFF)}
WIDE_INTEGERS = {CIM_SINT64: (-0x8000000000000000, 0x7FFFFFFFFFFFFFFF), CIM_UINT64: (0, 0xFFFFFFFFFFFFFFFF)}
TEXTS = {CIM_STRING, CIM_DATETIME, CIM_REFERENCE}
OTHER = {"other": True}


class WmiValueError(ValueError):
    """A property whose value does not fit its declared type."""


def cim_type(entry):
    return int(entry.get("type", 0)) & ~CIM_INHERITED_FLAG


def property_value(entry):
    """The value of one decoded property as it travels to the server."""
    value = entry.get("value")
    if value is None:
        return None
    kind = cim_type(entry)
    if kind & CIM_ARRAY_FLAG:
        return OTHER
    for table, as_text in ((SMALL_INTEGERS, False), (WIDE_INTEGERS, True)):
        if kind in table:
            low, high = table[kind]
            if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
                raise WmiValueError("%s: %r is no %d" % (entry.get("name"), value, kind))
            return str(value) if as_text else value
    if kind in TEXTS:
        if not isinstance(value, str):
            raise WmiValueError("%s: %r is no text" % (entry.get("name"), value))
        return value
    return OTHER


def key_text(entry):
    value = property_value(entry)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str) and cim_type(entry) in WIDE_INTEGERS:
        return value
    if isinstance(value, str):
        return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')
    raise WmiValueError("key %s has no value" % entry.get("name"))


def relative_path(class_name, properties, instance):
    """__RELPATH: the class alone for a class, else the class with its keys in name order
    ("Class=@" for a class without keys)."""
    if not instance:
        return class_name
    keys = sorted((name for name, entry in properties.items() if "key" in (entry.get("qualifiers") or {})),
                  key=str.lower)
    if not keys:
        return class_name + "=@"
    return class_name + "." + ",".join("%s=%s" % (name, key_text(properties[name])) for name in keys)


def namespace_of(path):
    """The namespace of a locator path ("\\\\server\\root\\cimv2" or "root\\cimv2") and its server,
    "." for the local one."""
    if path.startswith("\\\\") or path.startswith("//"):
        rest = path[2:].replace("/", "\\")
        server, _, namespace = rest.partition("\\")
        return server or ".", namespace
    return ".", path.replace("/", "\\")


def decorated_server(obj):
    """The server name the object was decorated with, or None."""
    try:
        block = obj.encodingUnit["ObjectBlock"]
        if block["ObjectFlags"] & 0x04:
            name = block["Decoration"]["DecServerName"]["Character"]
            name = name.decode("latin-1") if isinstance(name, bytes) else name
            return name or None
    except Exception:  # an undecorated or oddly decorated object: the connection's name serves
        pass
    return None


class WmiHeld:
    """An impacket WMI object with the server and namespace of the connection it came from."""

    def __init__(self, held, server, namespace):
        self.held, self.server, self.namespace = held, server, namespace

    def beside(self, other):
        return WmiHeld(other, self.server, self.namespace)

    def value(self, name):
        """A property's value as it travels; KeyError for a property the object lacks."""
        obj = self.held
        properties = obj.getProperties()
        if name == "__CLASS":
            return obj.getClassName()
        if name in ("__RELPATH", "__PATH"):
            instance = obj.encodingUnit["ObjectBlock"].isInstance()
            relative = relative_path(obj.getClassName(), properties, instance)
            if name == "__RELPATH":
                return relative
            return "\\\\%s\\%s:%s" % (decorated_server(obj) or self.server, self.namespace, relative)
        # Property names are case-insensitive in WMI ("DeviceId" reads "DeviceID").
        if name not in properties:
            name = next((known for known in properties if known.lower() == name.lower()), name)
        return property_value(properties[name])
