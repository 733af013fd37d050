#!/usr/bin/python3
"""Reads job packages (multipart/related: JMF, JDF, print file) as a JDF device does, with
Python's email package.

  mime_package.py inspect PACKAGE [--document FILE] [--extract DIR]
      Parses a package file and checks it: the root part is the one that the start parameter
      names and has the type that the type parameter gives; a JMF root's QueueSubmissionParams
      URL names the JDF part; the JDF's FileSpec URL names the document part, whose type
      follows the FileSpec's MimeType; every Content-ID is unique; no part is defective. With
      --document the document part must be byte-identical to FILE; with --extract the JDF and
      JMF parts are written to DIR/ticket.jdf and DIR/message.jmf. Prints a JSON report; exit
      status 0 when the package is sound, 1 with the problems on standard error.

  mime_package.py device PORT_FILE [--lifetime S] [--tls CERT KEY]
      A JMF device on 127.0.0.1 at an ephemeral port (written to PORT_FILE once it listens),
      with --tls one that speaks https with that certificate.
      A POST to /<kind>/<behaviour> is read as a package, either as a MIME file that begins
      with its own headers (kind "file") or as a multipart body under the HTTP Content-Type
      (kind "boundary", which takes what comes before the first boundary as the preamble).
      A package that is not sound is refused (ReturnCode 7, the problems in a Notification).
      Behaviours: accept (ReturnCode 0 with a QueueEntry, and the SHA-256 of the document part
      in a Notification), refuse (ReturnCode 6 with a
      Notification), http500, notxml (HTTP 200 with plain text), hang (never answers). The
      device ends after S seconds (default 120) whatever happens.
"""
import argparse
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import pathlib
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

JDF_NS = "http://www.CIP4.org/JDFSchema_1_1"
JDF_TYPE = "application/vnd.cip4-jdf+xml"
JMF_TYPE = "application/vnd.cip4-jmf+xml"


def q(name):
    return "{%s}%s" % (JDF_NS, name)


def read_package(data, document=None):
    """(report, problems, parts) of the bytes of a MIME package."""
    problems = []
    message = email.parser.BytesParser(policy=email.policy.default).parsebytes(data)
    report = {
        "content_type": message.get_content_type(),
        "type": message.get_param("type"),
        "start": message.get_param("start"),
        "parts": [],
    }
    if message.defects:
        problems.append("package defects: %s" % message.defects)
    if message.get_content_type() != "multipart/related" or not message.is_multipart():
        problems.append("not multipart/related: %s" % message.get_content_type())
        return report, problems, {}
    parts = {}
    for part in message.iter_parts():
        cid = (part["Content-ID"] or "").strip()
        body = part.get_payload(decode=True) or b""
        report["parts"].append({
            "content_type": part.get_content_type(),
            "content_id": cid,
            "transfer_encoding": part["Content-Transfer-Encoding"],
            "size": len(body),
            "sha256": hashlib.sha256(body).hexdigest(),
        })
        if part.defects:
            problems.append("part %s defects: %s" % (cid, part.defects))
        if cid in parts:
            problems.append("Content-ID %s twice" % cid)
        parts[cid] = (part.get_content_type(), body)
    if not report["parts"]:
        problems.append("no parts")
        return report, problems, parts
    first = report["parts"][0]
    if first["content_id"] != report["start"]:
        problems.append("start %s is not the first part %s" % (report["start"], first["content_id"]))
    if first["content_type"] != report["type"]:
        problems.append("type %s is not the root's %s" % (report["type"], first["content_type"]))

    def named(url, what):
        if not url or not url.startswith("cid:"):
            problems.append("%s URL %r is not a cid: URL" % (what, url))
            return None
        cid = "<%s>" % urllib.parse.unquote(url[4:])
        if cid not in parts:
            problems.append("%s URL %s names no part" % (what, url))
            return None
        return cid

    jdf_cid = report["start"]
    if first["content_type"] == JMF_TYPE:
        try:
            jmf = ET.fromstring(parts[first["content_id"]][1])
        except ET.ParseError as e:
            problems.append("JMF part is not XML: %s" % e)
            return report, problems, parts
        params = jmf.find("%s/%s" % (q("Command"), q("QueueSubmissionParams")))
        command = jmf.find(q("Command"))
        if jmf.tag != q("JMF") or command is None or params is None:
            problems.append("JMF part holds no Command with QueueSubmissionParams")
            return report, problems, parts
        report["command_id"] = command.get("ID")
        report["command_type"] = command.get("Type")
        report["queue_url"] = params.get("URL")
        jdf_cid = named(params.get("URL"), "QueueSubmissionParams")
        report["jdf_content_id"] = jdf_cid
    if jdf_cid is None or jdf_cid not in parts:
        return report, problems, parts
    if parts[jdf_cid][0] != JDF_TYPE:
        problems.append("the JDF part has type %s" % parts[jdf_cid][0])
    try:
        jdf = ET.fromstring(parts[jdf_cid][1])
    except ET.ParseError as e:
        problems.append("JDF part is not XML: %s" % e)
        return report, problems, parts
    file_spec = jdf.find(".//%s/%s" % (q("LayoutElement"), q("FileSpec")))
    if jdf.tag != q("JDF") or file_spec is None:
        problems.append("JDF part holds no LayoutElement with a FileSpec")
        return report, problems, parts
    report["file_spec_url"] = file_spec.get("URL")
    doc_cid = named(file_spec.get("URL"), "FileSpec")
    report["document_content_id"] = doc_cid
    if doc_cid is not None:
        doc_type, doc_body = parts[doc_cid]
        report["document_type"] = doc_type
        if file_spec.get("MimeType") and file_spec.get("MimeType") != doc_type:
            problems.append("document type %s, FileSpec MimeType %s" % (doc_type, file_spec.get("MimeType")))
        if document is not None and doc_body != document:
            problems.append("the document part (%d bytes) differs from the document (%d bytes)"
                            % (len(doc_body), len(document)))
    return report, problems, parts


def inspect(args):
    data = pathlib.Path(args.package).read_bytes()
    document = pathlib.Path(args.document).read_bytes() if args.document else None
    report, problems, parts = read_package(data, document)
    if args.extract:
        out = pathlib.Path(args.extract)
        jdf_cid = report.get("jdf_content_id", report.get("start"))
        if jdf_cid in parts:
            (out / "ticket.jdf").write_bytes(parts[jdf_cid][1])
        if report.get("type") == JMF_TYPE and report.get("start") in parts:
            (out / "message.jmf").write_bytes(parts[report["start"]][1])
    print(json.dumps(report, indent=1))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


def answer_jmf(command_id, return_code, queue_entry=None, notification=None, notification_class="Error"):
    jmf = ET.Element("JMF", {"xmlns": JDF_NS, "SenderID": "TestDevice", "Version": "1.5",
                             "TimeStamp": time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime())})
    response = ET.SubElement(jmf, "Response", {"ID": "R%d" % int(time.time() * 1000),
                                               "Type": "SubmitQueueEntry",
                                               "ReturnCode": str(return_code)})
    if command_id:
        response.set("refID", command_id)
    if queue_entry:
        ET.SubElement(response, "QueueEntry", {"QueueEntryID": queue_entry, "Status": "Waiting"})
    if notification:
        n = ET.SubElement(response, "Notification", {"Class": notification_class})
        ET.SubElement(n, "Comment").text = notification
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(jmf)


class Device(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    entries = 0
    lock = threading.Lock()
    stop = threading.Event()

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        parts = self.path.strip("/").split("/")
        kind, behaviour = (parts + ["", ""])[:2]
        body = self.read_body()
        if kind == "boundary":
            data = b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body
        else:
            data = body
        try:
            report, problems, parts = read_package(data)
        except Exception as e:  # a device refuses what it cannot read
            report, problems, parts = {}, ["cannot read the package: %s" % e], {}
        command_id = report.get("command_id")
        if report.get("type") != JMF_TYPE:
            problems.append("the root is not JMF")
        if behaviour == "http500":
            self.send(500, "text/plain", b"Internal Server Error\n")
        elif behaviour == "notxml":
            self.send(200, "text/plain", b"Job received, thank you\n")
        elif behaviour == "hang":
            Device.stop.wait(30)
            self.close_connection = True
        elif problems:
            self.send(200, JMF_TYPE, answer_jmf(command_id, 7, notification="; ".join(problems)))
        elif behaviour == "refuse":
            self.send(200, JMF_TYPE, answer_jmf(command_id, 6,
                                                notification="Media Silk 150 is not loaded\n(tray 3)"))
        else:
            with Device.lock:
                Device.entries += 1
                entry = "qe-%d" % Device.entries
            document = parts[report["document_content_id"]][1]
            self.send(200, JMF_TYPE, answer_jmf(command_id, 0, queue_entry=entry, notification_class="Information",
                                                notification="document sha256 " + hashlib.sha256(document).hexdigest()))


def device(args):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Device)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    port_file = pathlib.Path(args.port_file)
    temporary = port_file.with_suffix(".tmp")
    temporary.write_text(str(server.server_address[1]))
    temporary.rename(port_file)
    try:
        server.serve_forever()
    finally:
        Device.stop.set()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("inspect")
    p.add_argument("package")
    p.add_argument("--document")
    p.add_argument("--extract")
    p = sub.add_parser("device")
    p.add_argument("port_file")
    p.add_argument("--lifetime", type=float, default=120)
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    return inspect(args) if args.command == "inspect" else device(args)


if __name__ == "__main__":
    sys.exit(main())
