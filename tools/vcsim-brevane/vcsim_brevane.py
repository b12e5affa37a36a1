#!/usr/bin/python3
"""A small vCenter for the client's tests: the vim25 calls the client makes, over HTTPS on
127.0.0.1 with a self-signed certificate, and a loopback JSON control port that changes the model
and scripts faults, hangs, oversized replies and calls whose connection dies unanswered. It prints "soap PORT", "control PORT" and
"cert PATH", then serves until SIGTERM."""
import argparse
import datetime
import http.server
import json
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import uuid
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape


class Ref:
    def __init__(self, type_, value):
        self.type, self.value = type_, value


class Data:
    """A data object: its xsi:type and its fields in order."""

    def __init__(self, type_, fields):
        self.type, self.fields = type_, fields
        self.raw = ""


class StrArray(list):
    pass


def esc(text):
    return escape(str(text), {'"': "&quot;", "'": "&apos;"})


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def render(name, value):
    """An element without a type attribute, as data objects hold their fields."""
    if value is None:
        return ""
    if isinstance(value, Ref):
        return '<%s type="%s">%s</%s>' % (name, esc(value.type), esc(value.value), name)
    if isinstance(value, Data):
        return '<%s xsi:type="%s">%s%s</%s>' % (name, value.type, "".join(render(k, v) for k, v in value.fields),
                                                value.raw, name)
    if isinstance(value, list):
        return "".join(render(name, item) for item in value)
    if isinstance(value, bool):
        value = "true" if value else "false"
    return "<%s>%s</%s>" % (name, esc(value), name)


def render_val(value):
    """A property value with its xsi:type."""
    if isinstance(value, Ref):
        return '<val type="%s" xsi:type="ManagedObjectReference">%s</val>' % (esc(value.type), esc(value.value))
    if isinstance(value, Data):
        return render("val", value)
    if isinstance(value, StrArray):
        return '<val xsi:type="ArrayOfString">%s</val>' % "".join(render("string", item) for item in value)
    if isinstance(value, bool):
        return '<val xsi:type="xsd:boolean">%s</val>' % ("true" if value else "false")
    if isinstance(value, int):
        return '<val xsi:type="xsd:long">%d</val>' % value
    return '<val xsi:type="xsd:string">%s</val>' % esc(value)


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            "<soapenv:Body>%s</soapenv:Body></soapenv:Envelope>" % body)


class Fault(Exception):
    def __init__(self, type_, message):
        super().__init__(message)
        self.type, self.message = type_, message


def local(tag):
    return tag.rsplit("}", 1)[-1]


def child(node, name):
    for item in node:
        if local(item.tag) == name:
            return item
    return None


def children(node, name):
    return [item for item in node if local(item.tag) == name]


def text(node, name, default=""):
    found = child(node, name)
    return (found.text or "") if found is not None else default


def ref_of(node):
    return Ref(node.get("type", ""), node.text or "")


ENTITY_TYPES = {"Folder", "Datacenter", "ClusterComputeResource", "ComputeResource", "HostSystem", "ResourcePool",
                "VirtualMachine", "VirtualApp", "Datastore", "Network"}
MACHINE_DEFAULTS = {
    "runtime.powerState": "poweredOff", "guest.toolsRunningStatus": "guestToolsNotRunning",
    "guest.toolsVersionStatus": "guestToolsCurrent", "config.guestFullName": "Debian GNU/Linux 12 (64-bit)",
    "config.hardware.memoryMB": 2048, "config.hardware.numCPU": 2, "summary.storage.committed": 1073741824,
    "summary.storage.uncommitted": 3221225472, "disabledMethod": StrArray(["MakePrimaryVM_Task"]),
}


class Model:
    def __init__(self, user, password, machines):
        self.lock = threading.RLock()
        self.user, self.password = user, password
        self.objects = {}  # value -> {"type", "props"}
        self.events = []  # (seq, type, value, kind, {path: value})
        self.seq = 0
        self.counter = 100
        self.sessions = {}
        self.refuse_logins = False
        self.scripts = {}  # method -> list of actions
        self.calls = []
        self.pages = {}
        self.snapshot_ids = 0
        self.hold_tasks = False  # tasks stay running until "finish_tasks"
        self.held = []
        self.add("Folder", "group-d1", "Datacenters", None, {"childType": StrArray(["Folder", "Datacenter"])})
        self.add("Datacenter", "datacenter-2", "DC0", "group-d1")
        self.add("Folder", "group-v3", "vm", "datacenter-2", {"childType": StrArray(["Folder", "VirtualMachine", "VirtualApp"])})
        self.add("Folder", "group-h4", "host", "datacenter-2", {"childType": StrArray(["Folder", "ComputeResource"])})
        self.add("ClusterComputeResource", "domain-c5", "DC0_C0", "group-h4")
        self.add("HostSystem", "host-6", "DC0_C0_H0", "domain-c5")
        self.add("ResourcePool", "resgroup-7", "Resources", "domain-c5")
        self.add("VirtualApp", "resgroup-v8", "DC0_VAPP0", "resgroup-7", {"vAppState": "stopped"})
        for i in range(machines):
            self.add_machine("vm-%d" % (10 + i), "DC0_VM%d" % i, "group-v3")
        self.add_machine("vm-9", "DC0_VAPP0_VM0", "resgroup-v8")

    def next_id(self, prefix):
        self.counter += 1
        return "%s-%d" % (prefix, self.counter)

    def event(self, type_, value, kind, values):
        self.seq += 1
        self.events.append((self.seq, type_, value, kind, dict(values)))

    def add(self, type_, value, name, parent, props=None):
        values = {"name": name}
        if parent:
            values["parent"] = Ref(self.objects[parent]["type"], parent)
        values.update(props or {})
        self.objects[value] = {"type": type_, "props": values}
        self.event(type_, value, "enter", values)
        return value

    def add_machine(self, value, name, parent):
        self.add("VirtualMachine", value, name, parent, dict(MACHINE_DEFAULTS))

    def set(self, value, changes):
        obj = self.find(value)
        obj["props"].update(changes)
        self.event(obj["type"], value, "modify", changes)

    def delete(self, value):
        for other in [v for v, o in self.objects.items() if self.parent_of(o) == value]:
            self.delete(other)
        obj = self.objects.pop(value)
        self.event(obj["type"], value, "leave", {})

    @staticmethod
    def parent_of(obj):
        parent = obj["props"].get("parent")
        return parent.value if isinstance(parent, Ref) else obj["props"].get("parentSnapshot")

    def find(self, value, type_=None):
        obj = self.objects.get(value)
        if obj is None or (type_ and obj["type"] != type_):
            raise Fault("ManagedObjectNotFound", "The object '%s:%s' has already been deleted or has not been "
                        "completely created" % (type_ or "object", value))
        return obj

    # Tasks run at once: queued, then done, both seen by the update filters.
    def run_task(self, session, description, target, action):
        task = self.next_id("task")
        entity = self.objects.get(target.value)
        fields = [("key", task), ("task", Ref("Task", task)), ("descriptionId", description), ("entity", target),
                  ("entityName", entity["props"]["name"] if entity else target.value), ("state", "queued"),
                  ("cancelled", False), ("cancelable", False),
                  ("reason", Data("TaskReasonUser", [("userName", session["user"])])), ("queueTime", now())]
        self.objects[task] = {"type": "Task", "props": {"info": Data("TaskInfo", list(fields))}}
        self.event("Task", task, "enter", self.objects[task]["props"])
        if self.hold_tasks:
            running = dict(fields, state="running", startTime=now(), progress=0)
            self.set(task, {"info": Data("TaskInfo", list(running.items()))})
            self.held.append((task, fields, action))
        else:
            self.finish_task(task, fields, action)
        return Ref("Task", task)

    def finish_task(self, task, fields, action):
        error = None
        try:
            action()
        except Fault as fault:
            error = fault
        done = dict(fields)
        done["state"] = "error" if error else "success"
        done["startTime"] = done["completeTime"] = now()
        if error:
            done["error"] = Data("LocalizedMethodFault", [("fault", Data(error.type, [])), ("localizedMessage", error.message)])
        self.set(task, {"info": Data("TaskInfo", list(done.items()))})

    def snapshot_info(self, vm):
        snaps = {v: o for v, o in self.objects.items() if o["type"] == "VirtualMachineSnapshot" and o["props"]["vm"] == vm}
        if not snaps:
            return None

        def tree(value):
            props = snaps[value]["props"]
            kids = [tree(v) for v, o in snaps.items() if o["props"].get("parentSnapshot") == value]
            return Data("VirtualMachineSnapshotTree", [
                ("snapshot", Ref("VirtualMachineSnapshot", value)), ("vm", Ref("VirtualMachine", vm)),
                ("name", props["name"]), ("description", props["description"]), ("id", props["id"]),
                ("createTime", props["createTime"]), ("state", props["state"]), ("quiesced", props["quiesced"]),
                ("childSnapshotList", kids)])
        roots = [tree(v) for v, o in snaps.items() if not o["props"].get("parentSnapshot")]
        current = self.objects[vm]["props"].get("currentSnapshot")
        return Data("VirtualMachineSnapshotInfo", [("currentSnapshot", Ref("VirtualMachineSnapshot", current) if current else None),
                                                   ("rootSnapshotList", roots)])

    def property(self, value, path, session):
        if value == "SessionManager" and path == "currentSession":
            return Data("UserSession", [("key", session["key"]), ("userName", session["user"]),
                                        ("fullName", session["user"]), ("loginTime", session["loginTime"]),
                                        ("lastActiveTime", now()), ("locale", "en"), ("messageLocale", "en")])
        obj = self.find(value)
        if obj["type"] == "VirtualMachine" and path == "snapshot":
            return self.snapshot_info(value)
        return obj["props"].get(path)


def filter_matches(kind, type_):
    if kind == "tasks":
        return type_ == "Task"
    if kind == "properties":
        return type_ == "VirtualMachine"
    return type_ in ENTITY_TYPES


class Vim:
    """The SOAP methods, on the model, under its lock."""

    def __init__(self, model):
        self.m = model

    def ServiceContent(self):
        return Data("ServiceContent", [
            ("rootFolder", Ref("Folder", "group-d1")), ("propertyCollector", Ref("PropertyCollector", "propertyCollector")),
            ("about", Data("AboutInfo", [("name", "vcsim-brevane"), ("apiVersion", "6.7")])),
            ("sessionManager", Ref("SessionManager", "SessionManager")),
            ("scheduledTaskManager", Ref("ScheduledTaskManager", "ScheduledTaskManager")),
            ("taskManager", Ref("TaskManager", "TaskManager"))])

    def call(self, method, this, args, session):
        m = self.m
        if method == "RetrieveServiceContent":
            return render("returnval", self.ServiceContent())
        if method == "Login":
            if m.refuse_logins or text(args, "userName") != m.user or text(args, "password") != m.password:
                raise Fault("InvalidLogin", "Cannot complete login due to an incorrect user name or password.")
            return None
        if session is None:
            raise Fault("NotAuthenticated", "The session is not authenticated.")
        if method == "Logout":
            m.sessions.pop(session["cookie"], None)
            return ""
        if method == "RetrievePropertiesEx":
            return self.retrieve(args, session)
        if method == "ContinueRetrievePropertiesEx":
            return self.page(text(args, "token"))
        if method == "CreateFilter":
            return self.create_filter(args, session)
        if method == "DestroyPropertyFilter":
            if session["filters"].pop(this.value, None) is None:
                raise Fault("ManagedObjectNotFound", "No filter " + this.value)
            return ""
        if method == "WaitForUpdatesEx":
            return self.updates(session)
        return self.operation(method, this, args, session)

    def retrieve(self, args, session):
        spec = child(args, "specSet")
        props = [(text(p, "type"), [x.text for x in children(p, "pathSet")]) for p in children(spec, "propSet")]
        found = []
        for object_set in children(spec, "objectSet"):
            obj = ref_of(child(object_set, "obj"))
            if children(object_set, "selectSet"):
                found += [v for v in sorted(self.m.objects, key=self.order) if self.under(v, obj.value)
                          and not (v == obj.value and text(object_set, "skip") == "true")]
            else:
                if obj.value not in ("SessionManager",):
                    self.m.find(obj.value, obj.type if obj.type != "ManagedEntity" else None)
                found.append(obj.value)
        contents = []
        for value in found:
            type_ = self.m.objects[value]["type"] if value in self.m.objects else "SessionManager"
            paths = [p for t, ps in props for p in ps if t == type_ or (t == "ManagedEntity" and type_ in ENTITY_TYPES)]
            sets = ""
            for path in paths:
                current = self.m.property(value, path, session)
                if current is not None:
                    sets += "<propSet>%s%s</propSet>" % (render("name", path), render_val(current))
            contents.append('<objects><obj type="%s">%s</obj>%s</objects>' % (type_, esc(value), sets))
        token = str(uuid.uuid4())
        self.m.pages[token] = contents
        return self.page(token)

    def page(self, token):
        contents = self.m.pages.pop(token, None)
        if contents is None:
            raise Fault("InvalidArgument", "A specified parameter was not correct: token")
        if not contents:
            return ""
        head, rest = contents[:100], contents[100:]
        more = ""
        if rest:
            token = str(uuid.uuid4())
            self.m.pages[token] = rest
            more = render("token", token)
        return "<returnval>%s%s</returnval>" % (more, "".join(head))

    def order(self, value):
        digits = "".join(c for c in value if c.isdigit())
        return (int(digits) if digits else 0, value)

    def under(self, value, root):
        seen = 0
        while value and seen < 1000:
            if value == root:
                return True
            obj = self.m.objects.get(value)
            if obj is None or obj["type"] not in ENTITY_TYPES:
                return False
            value = Model.parent_of(obj)
            seen += 1
        return False

    def create_filter(self, args, session):
        spec = child(args, "spec")
        prop = child(spec, "propSet")
        type_ = text(prop, "type")
        kind = {"Task": "tasks", "VirtualMachine": "properties", "ManagedEntity": "inventory"}.get(type_)
        if kind is None:
            raise Fault("InvalidArgument", "A specified parameter was not correct: spec.propSet.type")
        value = "session[%s]%s" % (session["key"][:8], uuid.uuid4())
        session["filters"][value] = {"kind": kind, "paths": [x.text for x in children(prop, "pathSet")], "seq": None}
        return '<returnval type="PropertyFilter">%s</returnval>' % value

    def object_update(self, kind, paths, type_, value, change, values):
        sets = ""
        for path in paths:
            if path in values and values[path] is not None:
                sets += "<changeSet>%s<op>assign</op>%s</changeSet>" % (render("name", path), render_val(values[path]))
        if change == "modify" and not sets:
            return ""
        return '<objectSet><kind>%s</kind><obj type="%s">%s</obj>%s</objectSet>' % (change, type_, esc(value), sets)

    def updates(self, session):
        filter_sets = ""
        for value, f in session["filters"].items():
            updates = ""
            if f["seq"] is None:
                for v, obj in sorted(self.m.objects.items(), key=lambda item: self.order(item[0])):
                    if filter_matches(f["kind"], obj["type"]):
                        updates += self.object_update(f["kind"], f["paths"], obj["type"], v, "enter", obj["props"])
            else:
                for seq, type_, v, change, values in self.m.events:
                    if seq > f["seq"] and filter_matches(f["kind"], type_):
                        updates += self.object_update(f["kind"], f["paths"], type_, v, change, values)
            f["seq"] = self.m.seq
            if updates:
                filter_sets += '<filterSet><filter type="PropertyFilter">%s</filter>%s</filterSet>' % (value, updates)
        if not filter_sets:
            return ""
        session["version"] += 1
        return "<returnval><version>%d</version>%s<truncated>false</truncated></returnval>" % (session["version"], filter_sets)

    def operation(self, method, this, args, session):
        m = self.m
        flag = lambda name: text(args, name) == "true"

        def power(state, allowed):
            def act():
                vm = m.find(this.value, "VirtualMachine")
                if vm["props"]["runtime.powerState"] not in allowed:
                    raise Fault("InvalidPowerState", "The attempted operation cannot be performed in the current state (%s)."
                                % vm["props"]["runtime.powerState"])
                m.set(this.value, {"runtime.powerState": state})
            return act

        def vapp(state):
            return lambda: m.set(m.find(this.value, "VirtualApp") and this.value, {"vAppState": state})

        def create_snapshot():
            vm = m.find(this.value, "VirtualMachine")
            m.snapshot_ids += 1
            snap = m.next_id("snapshot")
            m.objects[snap] = {"type": "VirtualMachineSnapshot", "props": {
                "name": text(args, "name"), "description": text(args, "description"), "id": m.snapshot_ids,
                "createTime": now(), "state": vm["props"]["runtime.powerState"], "quiesced": flag("quiesce"),
                "vm": this.value, "parentSnapshot": vm["props"].get("currentSnapshot")}}
            vm["props"]["currentSnapshot"] = snap

        def revert(snap_value):
            def act():
                snap = m.find(snap_value() if callable(snap_value) else snap_value, "VirtualMachineSnapshot")
                vm = snap["props"]["vm"]
                m.objects[vm]["props"]["currentSnapshot"] = snap_value() if callable(snap_value) else snap_value
                state = snap["props"]["state"]
                if flag("suppressPowerOn") and state == "poweredOn":
                    state = "poweredOff"
                m.set(vm, {"runtime.powerState": state})
            return act

        def current_snapshot():
            current = m.find(this.value, "VirtualMachine")["props"].get("currentSnapshot")
            if not current:
                raise Fault("NotFound", "The object or item referred to could not be found.")
            return current

        def remove_snapshot(value, children_too):
            snap = m.objects.pop(value)
            parent = snap["props"].get("parentSnapshot")
            for v, o in list(m.objects.items()):
                if o["type"] == "VirtualMachineSnapshot" and o["props"].get("parentSnapshot") == value:
                    if children_too:
                        remove_snapshot(v, True)
                    else:
                        o["props"]["parentSnapshot"] = parent
            vm = m.objects.get(snap["props"]["vm"])
            if vm and vm["props"].get("currentSnapshot") == value:
                vm["props"]["currentSnapshot"] = parent

        def rename():
            m.find(this.value)
            name = text(args, "newName")
            if any(o["props"].get("name") == name and o["type"] == this.type for o in m.objects.values()):
                raise Fault("DuplicateName", "The name '%s' already exists." % name)
            m.set(this.value, {"name": name})

        tasks = {
            "Rename_Task": (this.type + ".rename", rename),
            "Destroy_Task": (this.type + ".destroy", lambda: m.find(this.value) and m.delete(this.value)),
            "PowerOnVM_Task": ("VirtualMachine.powerOn", power("poweredOn", ("poweredOff", "suspended"))),
            "PowerOffVM_Task": ("VirtualMachine.powerOff", power("poweredOff", ("poweredOn", "suspended"))),
            "SuspendVM_Task": ("VirtualMachine.suspend", power("suspended", ("poweredOn",))),
            "ResetVM_Task": ("VirtualMachine.reset", power("poweredOn", ("poweredOn",))),
            "CreateSnapshot_Task": ("VirtualMachine.createSnapshot", create_snapshot),
            "RemoveAllSnapshots_Task": ("VirtualMachine.removeAllSnapshots", lambda: [
                remove_snapshot(v, True) for v, o in list(m.objects.items())
                if v in m.objects and o["type"] == "VirtualMachineSnapshot" and o["props"]["vm"] == this.value
                and not o["props"].get("parentSnapshot")]),
            "RevertToCurrentSnapshot_Task": ("VirtualMachine.revert", revert(current_snapshot)),
            "PowerOnVApp_Task": ("VirtualApp.powerOn", vapp("started")),
            "PowerOffVApp_Task": ("VirtualApp.powerOff", vapp("stopped")),
            "SuspendVApp_Task": ("VirtualApp.suspend", vapp("suspended")),
            "unregisterVApp_Task": ("VirtualApp.unregister", lambda: m.find(this.value, "VirtualApp") and m.delete(this.value)),
            "RemoveSnapshot_Task": ("VirtualMachineSnapshot.remove",
                                    lambda: m.find(this.value, "VirtualMachineSnapshot") and remove_snapshot(this.value, flag("removeChildren"))),
            "RevertToSnapshot_Task": ("VirtualMachineSnapshot.revert", revert(this.value)),
        }
        if method in tasks:
            description, action = tasks[method]
            m.find(this.value)
            return render("returnval", m.run_task(session, description, this, action))
        if method == "UnregisterVM":
            m.find(this.value, "VirtualMachine")
            m.delete(this.value)
            return ""
        if method == "RenameSnapshot":
            snap = m.find(this.value, "VirtualMachineSnapshot")
            snap["props"]["name"], snap["props"]["description"] = text(args, "name"), text(args, "description")
            return ""
        if method in ("CreateFolder", "CreateDatacenter"):
            parent = m.find(this.value, "Folder")
            name = text(args, "name")
            if any(Model.parent_of(o) == this.value and o["props"]["name"] == name for o in m.objects.values()):
                raise Fault("DuplicateName", "The name '%s' already exists." % name)
            if method == "CreateFolder":
                value = m.add("Folder", m.next_id("group"), name, this.value, {"childType": parent["props"]["childType"]})
            else:
                value = m.add("Datacenter", m.next_id("datacenter"), name, this.value)
                m.add("Folder", m.next_id("group"), "vm", value, {"childType": StrArray(["Folder", "VirtualMachine"])})
                m.add("Folder", m.next_id("group"), "host", value, {"childType": StrArray(["Folder", "ComputeResource"])})
            return render("returnval", Ref(m.objects[value]["type"], value))
        if method == "RetrieveEntityScheduledTask":
            entity = child(args, "obj")
            found = [v for v, o in sorted(m.objects.items()) if o["type"] == "ScheduledTask"
                     and (entity is None or o["props"]["entity"].value == entity.text)]
            return "".join(render("returnval", Ref("ScheduledTask", v)) for v in found)
        if method == "RemoveScheduledTask":
            m.find(this.value, "ScheduledTask")
            del m.objects[this.value]
            return ""
        if method == "RunScheduledTask":
            m.find(this.value, "ScheduledTask")
            m.objects[this.value]["runs"] = m.objects[this.value].get("runs", 0) + 1
            return ""
        raise Fault("MethodNotFound", "The method %s is not known here." % method)


class ScheduledInfo(Data):
    """A ScheduledTaskInfo; its action arguments carry their own xsi:type, so the action is raw XML."""

    def __init__(self, value, spec):
        entity = spec["entity"]
        super().__init__("ScheduledTaskInfo", [
            ("key", value), ("scheduledTask", Ref("ScheduledTask", value)), ("entity", Ref(entity[0], entity[1])),
            ("lastModifiedTime", "2026-01-02T03:04:05Z"), ("lastModifiedUser", "admin"),
            ("nextRunTime", "2026-12-24T18:00:00Z"), ("state", "success"), ("progress", 0),
            ("name", spec["name"]), ("description", spec.get("description", "")), ("enabled", True),
            ("notification", spec.get("notification", ""))])
        self.raw = '<action xsi:type="MethodAction">%s%s</action>' % (
            render("name", spec.get("method", "PowerOnVM_Task")),
            "".join('<argument><value xsi:type="%s">%s</value></argument>' % (esc(t), esc(v)) for t, v in spec.get("args", [])))


class Control:
    """JSON operations of the tests."""

    def __init__(self, model):
        self.m = model

    def run(self, request):
        m, op = self.m, request.get("op")
        if op == "rename":
            m.set(request["id"], {"name": request["name"]})
        elif op == "move":
            m.set(request["id"], {"parent": Ref(m.find(request["parent"])["type"], request["parent"])})
        elif op == "create":
            value = request.get("id") or m.next_id("vm" if request["type"] == "VirtualMachine" else "obj")
            if request["type"] == "VirtualMachine":
                m.add_machine(value, request["name"], request["parent"])
            else:
                m.add(request["type"], value, request["name"], request["parent"])
            return {"id": value}
        elif op == "delete":
            m.find(request["id"])
            m.delete(request["id"])
        elif op == "set":
            value = request["value"]
            m.set(request["id"], {request["path"]: StrArray(value) if isinstance(value, list) else value})
        elif op == "get":
            obj = m.find(request["id"])
            props = {k: (v.value if isinstance(v, Ref) else v) for k, v in obj["props"].items() if not isinstance(v, Data)}
            return {"type": obj["type"], "props": props, "runs": obj.get("runs", 0)}
        elif op == "list":
            # One "id|type|parent" row per inventory object, rows joined by ';'.
            return {"rows": ";".join("%s|%s|%s" % (v, o["type"], Model.parent_of(o) or "")
                                     for v, o in m.objects.items() if o["type"] in ENTITY_TYPES)}
        elif op == "task":
            info = dict(m.find(request["id"], "Task")["props"]["info"].fields)
            return {"descriptionId": info["descriptionId"], "state": info["state"], "entity": info["entity"].value}
        elif op == "churn":
            # Renames the first count machines: a batch of changes for the update benchmark.
            machines = [v for v, o in m.objects.items() if o["type"] == "VirtualMachine"][:request["count"]]
            for value in machines:
                m.counter += 1
                m.set(value, {"name": "churn-%d" % m.counter})
        elif op == "hold_tasks":
            m.hold_tasks = bool(request.get("on", True))
        elif op == "finish_tasks":
            held, m.held = m.held, []
            for task, fields, action in held:
                if task in m.objects:
                    m.finish_task(task, fields, action)
        elif op == "end_sessions":
            m.sessions.clear()
        elif op == "refuse_logins":
            m.refuse_logins = bool(request.get("on", True))
        elif op in ("hang", "fault", "big", "drop"):
            m.scripts.setdefault(request["method"], []).append(request)
        elif op == "add_scheduled_task":
            value = m.next_id("schedtask")
            m.objects[value] = {"type": "ScheduledTask", "props": {"entity": Ref(*request["entity"]), "info": None}}
            m.objects[value]["props"]["info"] = ScheduledInfo(value, request)
            return {"id": value}
        elif op == "calls":
            return {"calls": list(m.calls)}
        elif op == "sessions":
            return {"live": len(m.sessions)}
        else:
            raise ValueError("unknown op %r" % op)
        return {}


class SoapHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, cookie=None):
        data = envelope(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        if cookie:
            self.send_header("Set-Cookie", 'vim_session="%s"; Path=/; HttpOnly; Secure' % cookie)
        self.end_headers()
        self.wfile.write(data)

    def send_big(self, size):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"x" * (1 << 20)
        sent = 0
        try:
            self.wfile.write(b'<?xml version="1.0"?><soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><!--')
            while sent < size:
                self.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass

    def do_POST(self):
        model = self.server.model
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            root = ET.fromstring(body)
            call = list(child(root, "Body"))[0]
        except (ET.ParseError, IndexError, TypeError):
            self.send_body(500, "<soapenv:Fault><faultcode>ClientFaultCode</faultcode>"
                                "<faultstring>Malformed request</faultstring></soapenv:Fault>")
            return
        method = local(call.tag)
        this_node = child(call, "_this")
        this = ref_of(this_node) if this_node is not None else Ref("", "")
        cookie = None
        for part in self.headers.get("Cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == "vim_session":
                cookie = value.strip('"')
        with model.lock:
            model.calls.append({"method": method, "this": this.value, "at": time.monotonic()})
            script = model.scripts.get(method)
            action = script.pop(0) if script else None
        if action and action["op"] == "hang":
            time.sleep(float(action["seconds"]))
        if action and action["op"] == "big":
            self.send_big(int(action["bytes"]))
            return
        try:
            with model.lock:
                if action and action["op"] == "fault":
                    raise Fault(action.get("type", "SystemError"), action.get("message", "A general system error occurred."))
                session = model.sessions.get(cookie)
                result = self.server.vim.call(method, this, call, session)
                new_cookie = None
                if method == "Login":
                    new_cookie = str(uuid.uuid4())
                    model.sessions[new_cookie] = {"cookie": new_cookie, "key": str(uuid.uuid4()).upper(),
                                                  "user": model.user, "loginTime": now(), "filters": {}, "version": 0}
                    result = render("returnval", model.property("SessionManager", "currentSession", model.sessions[new_cookie]))
        except Fault as fault:
            detail = '<detail><%sFault xmlns="urn:vim25" xsi:type="%s"/></detail>' % (fault.type, fault.type)
            self.send_body(500, "<soapenv:Fault><faultcode>ServerFaultCode</faultcode><faultstring>%s</faultstring>%s"
                                "</soapenv:Fault>" % (esc(fault.message), detail))
            return
        if action and action["op"] == "drop":
            # The call ran; its answer is lost with the connection.
            self.close_connection = True
            return
        self.send_body(200, '<%sResponse xmlns="urn:vim25">%s</%sResponse>' % (method, result or "", method), new_cookie)


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        try:
            with self.server.model.lock:
                answer, status = self.server.control.run(request), 200
        except (Fault, KeyError, ValueError, TypeError) as error:
            answer, status = {"error": str(error)}, 400
        data = json.dumps(answer).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or hang up early are part of the tests


def make_certificate(folder):
    cert, key = os.path.join(folder, "vcsim.pem"), os.path.join(folder, "vcsim.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dir", required=True, help="folder for the certificate")
    parser.add_argument("--user", default="vcuser")
    parser.add_argument("--password", default="vcpass")
    parser.add_argument("--machines", type=int, default=2)
    parser.add_argument("--lifeline", action="store_true",
                        help="end when standard input closes (a pipe its starter holds), so the simulator "
                             "never outlives a test that died")
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if options.lifeline:
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
    cert, key = make_certificate(options.dir)
    model = Model(options.user, options.password, options.machines)
    soap = Server(("127.0.0.1", 0), SoapHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake runs in the handler's thread, so a client that stalls it blocks nobody else.
    soap.socket = context.wrap_socket(soap.socket, server_side=True, do_handshake_on_connect=False)
    control = Server(("127.0.0.1", 0), ControlHandler)
    for server in (soap, control):
        server.model = model
    soap.vim = Vim(model)
    control.control = Control(model)
    threading.Thread(target=control.serve_forever, daemon=True).start()
    print("soap %d\ncontrol %d\ncert %s" % (soap.server_address[1], control.server_address[1], cert), flush=True)
    soap.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
