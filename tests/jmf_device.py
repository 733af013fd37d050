#!/usr/bin/python3
"""A JMF device on 127.0.0.1 for the tests of the JMF client and jdfencode --device.

  jmf_device.py device PORT_FILE [--lifetime S] [--record DIR] [--tls CERT KEY]
  jmf_device.py proxy PORT_FILE [--lifetime S] [--record DIR]
      An HTTP proxy on 127.0.0.1 that forwards requests for 127.0.0.1 (an absolute URL) and
      tunnels to it (CONNECT); with --record it writes a line per request to DIR/proxy.log
      ("POST http://127.0.0.1:PORT/..." or "CONNECT 127.0.0.1:PORT"). It answers a forwarded
      request with an interim 100 Continue first, and a CONNECT with headers of its own, neither
      of which is the device's answer.
  jmf_device.py pty [--columns N] COMMAND [ARGUMENT...]
      Runs the command on a pseudo-terminal (its standard output and error), N columns wide
      when given, copies what it wrote there to standard output and exits with its exit status.

The device listens at an ephemeral port of 127.0.0.1 (written to PORT_FILE once it listens) and ends after
S seconds (default 120) whatever happens. With --record every JMF message it receives (not
the packages) is written to DIR, one file each (NNNN.jmf, in the order they came). With --tls it
speaks HTTPS with that certificate (PEM) and its key.

A POST to /<device>/<behaviour> talks to the device named <device>: each name has a queue of its
own, made on first use, so that tests do not share state:

  qe-1 Running   "Brochure"  (its job advances)
  qe-2 Waiting   "Flyer"
  qe-3 Held      "Poster"
  qe-4 Completed "Cards"

The job advances one step (25 of 100 copies) after each QueueStatus or Status query that the
device answers, so that the course of a job is the same whatever the timing: the answer shows
the state before the step. A completed job ends with an EndTime and the first waiting entry
starts. A SubmitQueueEntry (a MIME package whose root is the JMF) adds a Waiting entry qe-5, ...
and answers with it.

Queries: KnownMessages, QueueStatus, Status (StatusQuParams: QueueEntryID selects the job phase;
QueueInfo adds the Queue). Commands on the QueueEntryDef's entry: HoldQueueEntry (Waiting ->
Held), ResumeQueueEntry (Held -> Waiting), AbortQueueEntry (Waiting, Held or Running ->
Aborted), RemoveQueueEntry (any but Running: leaves the queue). A command in another state gets
ReturnCode 106, an unknown entry ReturnCode 105, each with a Notification that says why.

Behaviours (the course of the job, or how the device misbehaves):
  normal          as above
  chunked         as above, every answer in chunked transfer coding
  aborts          the running job ends Aborted after two steps
  removes         the running job leaves the queue after two steps
  stuck           the running job never advances
  unicode         the entries qe-2 and qe-3 are 日本-2 and qé-3
  wordy           the running job's StatusDetails is longer than a terminal's line and holds
                  East Asian wide characters
  noqueuestatus   QueueStatus is not implemented (ReturnCode 5); KnownMessages omits it
  otherid         every Response names another message in its refID
  notxml          HTTP 200 with plain text
  redirects       HTTP 307 to the same device's normal endpoint, with its answer as the body
  nothttp         "hello" and an empty line, not HTTP, then the connection closes
  partial         reads the first 64 KiB of the request only, answers ReturnCode 0 to it (a
                  SubmitQueueEntry names its command) and closes
  drip            the answer trickles out, one byte every 0.2 s
  forges          refuses every command with a Notification whose text holds a line break,
                  a bidirectional override and a C1 control
  noqueue         QueueStatus answers ReturnCode 0 without its Queue
  longheader      every answer has a header line of 200 KiB
  manyheaders     every answer has header lines of 90 KiB each, beyond 256 KiB together
  longchunk       every answer in chunked transfer coding, its first chunk size of 18 hex
                  digits (beyond any size)
  resets          every answer breaks off within its chunked body: the connection is reset
  signedcodes     every ReturnCode and Priority as the schema's integers may also be written:
                  a plus sign, leading zeros and XML white space around them
  stacktrace      refuses every command with a Notification whose text is a stack trace of
                  many lines
  chatty          a command that it accepts comes with an Information Notification of two lines
  vanishes        a job submitted is accepted but never joins the queue
  zones           the entries' times in other forms: with an offset, fractions of a second, no
                  zone, not a time at all
"""
import argparse
import fcntl
import http.server
import os
import pty
import re
import select
import socket
import ssl
import struct
import sys
import termios
import threading
import time
import xml.etree.ElementTree as ET

JDF_NS = "http://www.CIP4.org/JDFSchema_1_1"
JMF_TYPE = "application/vnd.cip4-jmf+xml"
STEP = 25
PLANNED = 100
START_TIME = "2026-01-01T10:00:00Z"
END_TIME = "2026-01-01T10:30:00Z"
PARTIAL_BYTES = 64 * 1024
PROXY_TIMEOUT = 30
UNICODE_IDS = {"qe-2": "\u65e5\u672c-2", "qe-3": "q\u00e9-3"}
WORDY_DETAILS = "Printing on \u7d19 A4 " * 12
LONG_HEADER_BYTES = 200 * 1024
MANY_HEADERS = 4
MANY_HEADER_BYTES = 90 * 1024
LONG_CHUNK_SIZE = b"fffffffffffffffff0"
STACK_TRACE = "java.lang.IllegalStateException: queue entry locked\n" + "".join(
    "\tat com.example.press.Queue.step%d(Queue.java:%d)\r\n" % (i, 40 + i)
    for i in range(12)) + "\n"
CHATTY_NOTE = "Done at the end of the sheet\nTray 3 is open"
ZONED_TIMES = {"qe-1": {"SubmissionTime": "2026-01-01T10:00:00+01:00",
                        "StartTime": "2026-01-01T09:05:00.250Z"},
               "qe-2": {"SubmissionTime": "2026-01-01T09:10:00"},
               "qe-3": {"SubmissionTime": "yesterday"}}

ET.register_namespace("", JDF_NS)


def q(name):
    return "{%s}%s" % (JDF_NS, name)


def initial_queue():
    return [
        {"QueueEntryID": "qe-1", "Status": "Running", "DescriptiveName": "Brochure", "JobID": "J-1",
         "Priority": "50", "SubmissionTime": "2026-01-01T09:00:00Z", "StartTime": "2026-01-01T09:05:00Z",
         "amount": 0},
        {"QueueEntryID": "qe-2", "Status": "Waiting", "DescriptiveName": "Flyer", "JobID": "J-2",
         "Priority": "40", "SubmissionTime": "2026-01-01T09:10:00Z", "amount": 0},
        {"QueueEntryID": "qe-3", "Status": "Held", "DescriptiveName": "Poster", "JobID": "J-3",
         "Priority": "30", "SubmissionTime": "2026-01-01T09:20:00Z", "amount": 0},
        {"QueueEntryID": "qe-4", "Status": "Completed", "DescriptiveName": "Cards", "JobID": "J-4",
         "Priority": "20", "SubmissionTime": "2026-01-01T08:00:00Z", "StartTime": "2026-01-01T08:05:00Z",
         "EndTime": "2026-01-01T08:30:00Z", "amount": PLANNED},
    ]


class Queue:
    def __init__(self, behaviour):
        self.behaviour = behaviour
        self.entries = initial_queue()
        if behaviour == "unicode":
            for e in self.entries:
                e["QueueEntryID"] = UNICODE_IDS.get(e["QueueEntryID"], e["QueueEntryID"])
        if behaviour == "zones":
            for e in self.entries:
                e.update(ZONED_TIMES.get(e["QueueEntryID"], {}))
        self.submitted = 4

    def find(self, entry_id):
        return next((e for e in self.entries if e["QueueEntryID"] == entry_id), None)

    def advance(self):
        if self.behaviour == "stuck":
            return
        running = next((e for e in self.entries if e["Status"] == "Running"), None)
        if running is None:
            self.start_next()
            return
        running["amount"] += STEP
        if self.behaviour in ("aborts", "removes") and running["amount"] >= 2 * STEP:
            if self.behaviour == "aborts":
                running["Status"] = "Aborted"
                running["EndTime"] = END_TIME
            else:
                self.entries.remove(running)
            self.start_next()
        elif running["amount"] >= PLANNED:
            running["Status"] = "Completed"
            running["EndTime"] = END_TIME
            self.start_next()

    def start_next(self):
        waiting = next((e for e in self.entries if e["Status"] == "Waiting"), None)
        if waiting is not None:
            waiting["Status"] = "Running"
            waiting["StartTime"] = START_TIME

    # Commands: (ReturnCode, notification) of each.
    def command(self, kind, entry_id):
        entry = self.find(entry_id)
        if entry is None:
            return 105, "no queue entry %s" % entry_id
        allowed = {
            "HoldQueueEntry": (("Waiting",), "Held"),
            "ResumeQueueEntry": (("Held",), "Waiting"),
            "AbortQueueEntry": (("Waiting", "Held", "Running"), "Aborted"),
            "RemoveQueueEntry": (("Waiting", "Held", "Completed", "Aborted"), None),
        }[kind]
        if entry["Status"] not in allowed[0]:
            return 106, "%s is %s: %s is not possible" % (entry_id, entry["Status"], kind)
        if allowed[1] is None:
            self.entries.remove(entry)
        else:
            entry["Status"] = allowed[1]
            if allowed[1] == "Aborted":
                entry["EndTime"] = END_TIME
        return 0, None


class Device(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    queues = {}
    lock = threading.Lock()
    responses = 0
    record = None
    recorded = 0

    def log_message(self, *args):
        pass

    def queue(self, name, behaviour):
        key = (name, behaviour)
        if key not in Device.queues:
            Device.queues[key] = Queue(behaviour)
        return Device.queues[key]

    def read_body(self, limit=None):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length if limit is None else min(length, limit))

    def send(self, status, content_type, body, behaviour="normal", headers=None):
        answer = framed(status, content_type, body, behaviour, headers or {})
        if behaviour == "resets":
            self.wfile.write(answer[:len(answer) // 2])
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif behaviour == "drip":
            for i in range(len(answer)):
                self.wfile.write(answer[i:i + 1])
                self.wfile.flush()
                time.sleep(0.2)
        else:
            self.wfile.write(answer)

    def do_POST(self):
        parts = self.path.strip("/").split("/")
        name, behaviour = (parts + ["", ""])[:2]
        if behaviour == "partial":
            body = self.read_body(PARTIAL_BYTES)
            self.close_connection = True
        else:
            body = self.read_body()
        if behaviour == "nothttp":
            self.wfile.write(b"hello\r\n\r\n")
            self.close_connection = True
            return
        if behaviour == "notxml":
            self.send(200, "text/plain", b"Thank you\n")
            return
        if behaviour == "redirects":
            with Device.lock:
                answer = self.answer(body, self.queue(name, "normal"), "normal")
            self.send(307, JMF_TYPE, answer, "redirects", {"Location": "/%s/normal" % name})
            return
        with Device.lock:
            if Device.record and body.lstrip().startswith(b"<"):
                Device.recorded += 1
                with open(os.path.join(Device.record, "%04d.jmf" % Device.recorded), "wb") as f:
                    f.write(body)
            answer = self.answer(body, self.queue(name, behaviour), behaviour)
        self.send(200, JMF_TYPE, answer, behaviour)

    def answer(self, body, queue, behaviour):
        jmf = ET.Element(q("JMF"), {"SenderID": "TestDevice", "Version": "1.5",
                                    "TimeStamp": "2026-01-01T10:00:00Z"})
        for message_id, kind, element in messages(body):
            Device.responses += 1
            response = ET.SubElement(jmf, q("Response"), {
                "ID": "R%d" % Device.responses, "Type": kind,
                "refID": "someone-else" if behaviour == "otherid" else message_id})
            return_code, notification = self.respond(response, kind, element, queue, behaviour)
            response.set("ReturnCode", integer_text(return_code, behaviour))
            if notification:
                n = ET.SubElement(response, q("Notification"),
                                  {"Class": "Error" if return_code else "Information"})
                ET.SubElement(n, q("Comment")).text = notification
        return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(jmf)

    def respond(self, response, kind, element, queue, behaviour):
        if kind == "KnownMessages":
            for known, query, command in (("KnownMessages", True, False), ("QueueStatus", True, False),
                                          ("Status", True, False), ("SubmitQueueEntry", False, True),
                                          ("HoldQueueEntry", False, True),
                                          ("ResumeQueueEntry", False, True),
                                          ("AbortQueueEntry", False, True),
                                          ("RemoveQueueEntry", False, True)):
                if known == "QueueStatus" and behaviour == "noqueuestatus":
                    continue
                ET.SubElement(response, q("MessageService"), {
                    "Type": known, "Query": str(query).lower(), "Command": str(command).lower()})
            return 0, None
        if kind == "QueueStatus":
            if behaviour == "noqueuestatus":
                return 5, "QueueStatus is not implemented"
            if behaviour != "noqueue":
                add_queue(response, queue, behaviour)
            queue.advance()
            return 0, None
        if kind == "Status":
            params = element.find(q("StatusQuParams")) if element is not None else None
            wanted = params.get("QueueEntryID") if params is not None else None
            running = [e for e in queue.entries if e["Status"] == "Running"]
            info = ET.SubElement(response, q("DeviceInfo"), {
                "DeviceStatus": "Running" if running else "Idle",
                "StatusDetails": "Printing" if running else "Waiting for a job"})
            for e in running:
                if wanted and e["QueueEntryID"] != wanted:
                    continue
                ET.SubElement(info, q("JobPhase"), {
                    "QueueEntryID": e["QueueEntryID"], "JobID": e["JobID"], "Status": "InProgress",
                    "StatusDetails": WORDY_DETAILS if behaviour == "wordy" else "Printing",
                    "Amount": str(e["amount"]),
                    "PhaseAmount": str(e["amount"]), "TotalAmount": str(PLANNED),
                    "PercentCompleted": str(100 * e["amount"] // PLANNED),
                    "PhaseStartTime": e.get("StartTime", START_TIME)})
            if params is not None and params.get("QueueInfo") == "true":
                add_queue(response, queue, behaviour)
            queue.advance()
            return 0, None
        if kind == "SubmitQueueEntry":
            queue.submitted += 1
            entry_id = "qe-%d" % queue.submitted
            if behaviour != "vanishes":
                queue.entries.append({"QueueEntryID": entry_id, "Status": "Waiting",
                                     "DescriptiveName": "Submitted",
                                     "JobID": "J-%d" % queue.submitted, "Priority": "50",
                                     "SubmissionTime": START_TIME, "amount": 0})
            ET.SubElement(response, q("QueueEntry"), {"QueueEntryID": entry_id, "Status": "Waiting"})
            return 0, None
        if kind in ("HoldQueueEntry", "ResumeQueueEntry", "AbortQueueEntry", "RemoveQueueEntry"):
            if behaviour == "forges":
                return 6, "tray 3\nReturnCode: 0 \u202eevil\u0085x"
            if behaviour == "stacktrace":
                return 6, STACK_TRACE
            definition = element.find(q("QueueEntryDef")) if element is not None else None
            entry_id = definition.get("QueueEntryID") if definition is not None else ""
            return_code, notification = queue.command(kind, entry_id)
            if return_code == 0 and behaviour == "chatty":
                notification = CHATTY_NOTE
            return return_code, notification
        return 5, "%s is not implemented" % kind


def framed(status, content_type, body, behaviour, headers):
    """The HTTP answer of the body: its status line, headers and body as the behaviour has them."""
    extra = {"longheader": "X-Padding: %s\r\n" % ("x" * LONG_HEADER_BYTES),
             "manyheaders": "".join("X-Padding-%d: %s\r\n" % (i, "x" * MANY_HEADER_BYTES)
                                    for i in range(MANY_HEADERS))}.get(behaviour, "")
    extra += "".join("%s: %s\r\n" % item for item in headers.items())
    if behaviour not in ("chunked", "longchunk", "resets"):
        return ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s\r\n"
                % (status, "OK" if status == 200 else "Error", content_type, len(body),
                   extra)).encode() + body
    pieces = [body[i:i + 100] for i in range(0, len(body), 100)]
    sizes = [b"%x" % len(p) for p in pieces]
    if behaviour == "longchunk":
        sizes[0] = LONG_CHUNK_SIZE
    return (("HTTP/1.1 %d OK\r\nContent-Type: %s\r\nTransfer-Encoding: chunked\r\n\r\n"
             % (status, content_type)).encode() +
            b"".join(b"%s\r\n%s\r\n" % (n, p) for n, p in zip(sizes, pieces)) + b"0\r\n\r\n")


def integer_text(value, behaviour):
    """An integer attribute's text: as Python writes it, or signed, padded and spaced."""
    return "\t+%03d\n " % value if behaviour == "signedcodes" else str(value)


def add_queue(response, queue, behaviour):
    running = any(e["Status"] == "Running" for e in queue.entries)
    element = ET.SubElement(response, q("Queue"), {"Status": "Running" if running else "Waiting"})
    for e in queue.entries:
        attributes = {k: v for k, v in e.items() if k != "amount"}
        attributes["Priority"] = integer_text(int(e["Priority"]), behaviour)
        ET.SubElement(element, q("QueueEntry"), attributes)


def messages(body):
    """(ID, Type, element) of each query and command of a JMF, or of the JMF root of a package."""
    text = body
    if not body.lstrip().startswith(b"<"):
        # A MIME package: its root part is the JMF, the first XML document in it.
        match = re.search(rb"<\?xml.*?</JMF>", body, re.S)
        if match is None:
            match = re.search(rb"<Command[^>]*>", body)
            if match is None:
                return []
            found = re.search(rb'\bID="([^"]*)"', match.group(0))
            return [(found.group(1).decode() if found else "", "SubmitQueueEntry", None)]
        text = match.group(0)
    try:
        root = ET.fromstring(text)
    except ET.ParseError:
        return []
    return [(m.get("ID", ""), m.get("Type", ""), m) for m in root
            if m.tag in (q("Query"), q("Command"))]


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that leaves within an answer (its bound, a misbehaviour it refused) or refuses
        # the certificate is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


class Proxy(http.server.BaseHTTPRequestHandler):
    """Forwards to and tunnels to 127.0.0.1 only, one request per connection."""
    protocol_version = "HTTP/1.1"
    record = None
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def note(self, line):
        if Proxy.record:
            with Proxy.lock, open(os.path.join(Proxy.record, "proxy.log"), "a") as f:
                f.write(line + "\n")

    def target(self, authority):
        host, _, port = authority.rpartition(":")
        if host != "127.0.0.1" or not port.isdigit():
            self.send_error(403, "only 127.0.0.1")
            return None
        return socket.create_connection((host, int(port)), timeout=PROXY_TIMEOUT)

    def do_CONNECT(self):
        self.close_connection = True
        upstream = self.target(self.path)
        if upstream is None:
            return
        self.note("CONNECT " + self.path)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\nProxy-Agent: jmf_device\r\n"
                         b"Content-Type: text/html\r\nContent-Length: 0\r\n\r\n")
        self.wfile.flush()
        relay(self.connection, upstream)

    def do_POST(self):
        self.close_connection = True
        match = re.match(r"http://([^/]+)(/.*)?$", self.path)
        upstream = self.target(match.group(1)) if match else None
        if upstream is None:
            return
        self.note("POST " + self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        head = "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items()
                       if k.lower() not in ("proxy-connection", "connection"))
        upstream.sendall(("POST %s HTTP/1.1\r\n%sConnection: close\r\n\r\n"
                          % (match.group(2) or "/", head)).encode() + body)
        self.wfile.write(b"HTTP/1.1 100 Continue\r\nContent-Type: text/html\r\n\r\n")
        while True:
            data = upstream.recv(65536)
            if not data:
                break
            self.wfile.write(data)
        upstream.close()


def relay(client, upstream):
    """Copies bytes both ways until one side closes (or nothing moves for PROXY_TIMEOUT)."""
    sockets = [client, upstream]
    while True:
        ready, _, _ = select.select(sockets, [], [], PROXY_TIMEOUT)
        if not ready:
            break
        for s in ready:
            data = s.recv(65536)
            if not data:
                upstream.close()
                return
            (upstream if s is client else client).sendall(data)
    upstream.close()


def on_terminal(command):
    columns = None
    if command[:1] == ["--columns"]:
        columns, command = int(command[1]), command[2:]
    pid, fd = pty.fork()
    if pid == 0:
        if columns is not None:
            fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.execvp(command[0], command)
    out = b""
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:  # the terminal closes when the command ends
            break
        if not data:
            break
        out += data
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(out)
    sys.exit(os.waitstatus_to_exitcode(status))


def main():
    if sys.argv[1:2] == ["pty"]:
        on_terminal(sys.argv[2:])
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["device", "proxy"])
    parser.add_argument("port_file")
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--record")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    Device.record = Proxy.record = args.record
    server = Server(("127.0.0.1", 0), Device if args.mode == "device" else Proxy)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
