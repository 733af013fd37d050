#!/usr/bin/python3
"""The workbench (jdfencode --serve) in headless Chromium, driven over the DevTools protocol.

  workbench_browser.py JDFENCODE JMF_DEVICE_SCRIPT EXAMPLES_DIR SCREENSHOT_DIR

Starts the test device, the workbench on 127.0.0.1 and Chromium, and goes through the page as a
person would: sees each empty control show its setting's default or that it is not set, fills
a ticket through the form and sees the preview and the findings change, marks an invalid value
with the reader's message, opens a JDF document and gets its ticket, submits the job to the
device, follows it in the queue and aborts it, and sees that the page fetched nothing from
elsewhere. It also sends requests with a foreign Origin and a foreign Host and sees them
refused. Every wait is bounded; whatever it started is stopped, also when a step fails. A
screenshot of each state goes to SCREENSHOT_DIR.
"""
import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

STEP_SECONDS = 20


class Failure(Exception):
    pass


def wait_for(what, probe, seconds=STEP_SECONDS):
    """probe() until it gives something true; its value. Failure after the bound."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class Browser:
    """One page of a headless Chromium, spoken to over the DevTools protocol."""

    def __init__(self, profile):
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-proxy-server",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "--user-data-dir=" + profile, "--window-size=1600,1100", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        active = os.path.join(profile, "DevToolsActivePort")
        wait_for("Chromium's DevTools port",
                 lambda: os.path.exists(active) and len(open(active).read().split()) >= 2)
        port = open(active).read().split()[0]
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
        page = next(p for p in pages if p["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=STEP_SECONDS,
                                                  suppress_origin=True)
        self.next_id = 0
        self.requested = []  # the URL of every request the page made
        self.call("Network.enable")
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("DOM.enable")

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() < deadline:
            message = json.loads(self.socket.recv())
            if message.get("method") == "Network.requestWillBeSent":
                self.requested.append(message["params"]["request"]["url"])
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message["result"]
        raise Failure(method + ": no answer")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait(self, what, expression, seconds=STEP_SECONDS):
        return wait_for(what, lambda: self.evaluate(expression), seconds)

    def set_files(self, selector, paths):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=paths)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.socket.close()
        finally:
            stop(self.process)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# Sets a control of the form (by its id) as a person's typing or choosing would.
def set_field(browser, field_id, value):
    browser.evaluate(f"""(() => {{
        const e = document.getElementById({json.dumps(field_id)});
        e.value = {json.dumps(value)};
        e.dispatchEvent(new Event(e.tagName === 'SELECT' ? 'change' : 'input'));
    }})()""")


def rendered_after(browser, before):
    """Waits for a drawing newer than before; the new one's mark."""
    return browser.wait("the page to draw again",
                        f"(d => d !== undefined && d !== {json.dumps(before)} && d)(document.body.dataset.rendered)")


def text_of(browser, selector):
    return browser.evaluate(f"document.querySelector({json.dumps(selector)}).textContent")


def have_schema():
    """Whether the tests have the JDF 1.5 schema: without it the page's check runs the rules alone."""
    schema = os.environ.get("JDFENC_SCHEMA_DIR", "")
    return bool(schema) and os.path.exists(os.path.join(schema, "JDF.xsd"))


def expect_valid(browser):
    """The page's check of the document it drew: no errors, against the schema when the tests
    have one."""
    counts = text_of(browser, "#counts")
    if not counts.startswith("0 errors"):
        raise Failure("the document has errors: " + counts + " " + text_of(browser, "#findings"))
    if have_schema() and "schema JDF 1.5" not in counts:
        raise Failure("the document was not checked against the schema: " + counts)


def shows_defaults(browser):
    """An empty control shows the setting's default, a list in its empty choice, a field in its
    placeholder beside its unit; a setting without one (a text, or one that writes otherwise
    given at the value it reads as) shows that it is not set."""
    shown = browser.evaluate("""[
        document.getElementById('f-misc.cover').options[0].textContent,
        document.getElementById('f-media.mediaSizeWidth').placeholder,
        document.getElementById('f-media.mediaSizeWidth').parentElement.querySelector('.unit').textContent,
        document.getElementById('f-misc.documentOrientation').options[0].textContent,
        document.getElementById('f-media.mediaWeight').placeholder,
        document.getElementById('f-jobName').placeholder]""")
    expected = ["(default: Unspecified)", "default: 0", "tenths of a millimetre", "(not set)",
                "not set", "not set"]
    if shown != expected:
        raise Failure(f"the empty controls show {shown}, not {expected}")


def fill_the_form(browser, shots):
    first = browser.wait("the page's first drawing", "document.body.dataset.rendered")
    browser.wait("the preview image", "document.getElementById('preview-image').naturalWidth > 0")
    preview_before = text_of(browser, "#preview-size")
    counts_before = text_of(browser, "#counts")
    expect_valid(browser)
    shows_defaults(browser)
    browser.screenshot(os.path.join(shots, "1-empty.png"))

    set_field(browser, "f-jobName", "Brochure")
    set_field(browser, "f-misc.plexity", "Duplex")
    set_field(browser, "f-misc.rgbProfile", "sRGB IEC61966-2.1")
    browser.evaluate("document.getElementById('add-range').click()")
    set_field(browser, "f-pageProgram[0].pageRangeStart", "0")
    set_field(browser, "f-misc.imageSmoothing", "true")  # the last edit: an expected finding
    rendered_after(browser, first)
    browser.wait("the JSON view to hold the form's values",
                 "(t => t.includes('\"plexity\": \"Duplex\"') && t.includes('\"pageRangeStart\": 0'))"
                 "(document.getElementById('json').value)")
    browser.wait("the drawing of the last edit",
                 "document.getElementById('jdf').textContent.includes('AntiAliasing')")
    browser.wait("the preview image", "document.getElementById('preview-image').naturalWidth > 0")
    if "Brochure" not in text_of(browser, "#jdf") or text_of(browser, "#preview-size") == preview_before:
        raise Failure("the preview did not change with the ticket")
    expect_valid(browser)
    if not have_schema():  # the finding below is the schema's
        browser.screenshot(os.path.join(shots, "2-filled.png"))
        return
    browser.wait("the findings of the last edit",
                 "document.getElementById('counts').textContent.includes('1 expected')")
    counts = text_of(browser, "#counts")
    if counts == counts_before:
        raise Failure(f"the findings did not change: {counts_before!r} then {counts!r}")
    finding = text_of(browser, "#findings")
    if "ObjectResolution" not in finding or "expected" not in finding:
        raise Failure("the smoothing's expected finding is not listed: " + finding)
    browser.evaluate("document.querySelector('#findings li').click()")
    marked = browser.wait("the finding's element in the JDF view",
                          "(m => m && m.textContent)(document.querySelector('#jdf mark'))")
    if "<ObjectResolution" not in marked:
        raise Failure("the JDF view marks another line: " + marked)
    browser.screenshot(os.path.join(shots, "2-filled.png"))


def mark_an_invalid_value(browser, shots):
    before = browser.evaluate("document.body.dataset.rendered")
    set_field(browser, "f-runLength", "many")
    message = browser.wait("the invalid value's mark",
                           "(m => m && m.textContent)(document.querySelector('.field.invalid .message'))")
    if message != "runLength: expected an integer, got a string":
        raise Failure("the mark does not carry the reader's message: " + message)
    if not browser.evaluate("document.getElementById('f-runLength').classList.contains('invalid')"):
        raise Failure("the invalid value's field is not marked")
    browser.screenshot(os.path.join(shots, "3-invalid.png"))
    set_field(browser, "f-runLength", "250")
    rendered_after(browser, before)
    browser.wait("the mark to go", "document.querySelector('.invalid') === null")


def open_a_document(browser, shots, jdfencode, examples, scratch):
    document = os.path.join(scratch, "covers.jdf")
    with open(document, "wb") as f:
        f.write(subprocess.run([jdfencode, os.path.join(examples, "covers.json")],
                               check=True, capture_output=True, timeout=60).stdout)
    before = browser.evaluate("document.body.dataset.rendered")
    browser.set_files("#open", [document])
    browser.wait("the document's ticket in the JSON view",
                 "document.getElementById('json').value.includes('Brochure with covers')")
    rendered_after(browser, before)
    if browser.evaluate("document.getElementById('f-jobName').value") != "Brochure with covers":
        raise Failure("the form does not show the document's ticket")
    if browser.evaluate("document.getElementById('f-misc.cover').value") != "FrontBack":
        raise Failure("the form's list does not show the document's cover")
    if browser.evaluate("document.querySelectorAll('#ranges tbody tr').length") < 2:
        raise Failure("the page program's table does not show the document's ranges")
    expect_valid(browser)
    notes = text_of(browser, "#notes")
    if "covers.jdf: ticket read" not in notes:
        raise Failure("the reader's report is not shown: " + notes)
    browser.screenshot(os.path.join(shots, "4-opened.png"))


def submit_and_follow(browser, shots, device, scratch):
    print_file = os.path.join(scratch, "brochure.pdf")
    with open(print_file, "wb") as f:
        f.write(b"%PDF-1.4\n% a print file of the test\n%%EOF\n")
    browser.set_files("#print-file", [print_file])
    set_field(browser, "device", device)
    browser.evaluate("document.getElementById('submit').click()")
    entry = browser.wait("the device's answer to the submission",
                         "(t => (t.match(/^submitted as (\\S+)$/) || [])[1])"
                         "(document.getElementById('submission').textContent)")
    row = f"#queue tr[data-entry={json.dumps(entry)}]"
    browser.wait("the submitted entry in the queue", f"document.querySelector({json.dumps(row)}) !== null")
    browser.wait("the queue's other entries", "document.querySelectorAll('#queue tbody tr').length >= 5")
    browser.screenshot(os.path.join(shots, "5-submitted.png"))
    browser.evaluate(f"document.querySelector({json.dumps(row + ' button[data-command=abort]')}).click()")
    browser.wait("the aborted state in the queue",
                 f"(r => r && r.textContent.includes('Aborted'))(document.querySelector({json.dumps(row)}))")
    browser.wait("the followed job's end",
                 f"document.getElementById('following').textContent === {json.dumps(entry + ': Aborted')}")
    if browser.evaluate("document.getElementById('queue-problem').textContent"):
        raise Failure("the queue shows a problem: " + text_of(browser, "#queue-problem"))
    browser.screenshot(os.path.join(shots, "6-aborted.png"))


def refuses_foreign_requests(port):
    def status(method, path, headers, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers)
            return connection.getresponse().status
        finally:
            connection.close()

    own = f"127.0.0.1:{port}"
    cases = [
        ("the page's own request", "POST", {"Host": own, "Origin": "http://" + own}, 200),
        ("a foreign Origin", "POST", {"Host": own, "Origin": "http://attacker.example"}, 403),
        ("a foreign Host", "GET", {"Host": f"attacker.example:{port}"}, 403),
        ("a rebound name of the server", "GET", {"Host": f"rebound.example:{port}"}, 403),
    ]
    for what, method, headers, expected in cases:
        path = "/api/render" if method == "POST" else "/"
        got = status(method, path, dict(headers, **{"Content-Type": "application/json"}), "{}" if method == "POST" else None)
        if got != expected:
            raise Failure(f"{what}: HTTP {got}, expected {expected}")


def bounds_what_a_client_takes(port):
    """A body beyond the bound is refused unread; clients that send half a request and wait do
    not keep the server from answering the page."""
    own = f"127.0.0.1:{port}"
    with socket.create_connection(("127.0.0.1", port), timeout=10) as big:
        big.sendall(f"POST /api/render HTTP/1.1\r\nHost: {own}\r\nContent-Type: application/json\r\n"
                    f"Content-Length: {64 << 20}\r\n\r\n{{".encode())
        answer = big.recv(200).decode("latin-1")
        if not answer.startswith("HTTP/1.1 413"):
            raise Failure("a body beyond the bound: " + answer.splitlines()[0] if answer else "no answer")
    slow = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(4)]
    try:
        for s in slow:
            s.sendall(f"GET / HTTP/1.1\r\nHost: {own}\r\n".encode())
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        try:
            connection.request("GET", "/api/schema", headers={"Host": own})
            if connection.getresponse().status != 200:
                raise Failure("the page's request beside slow clients was not answered")
        finally:
            connection.close()
    finally:
        for s in slow:
            s.close()


def start_workbench(jdfencode):
    # The device is asked on 127.0.0.1, whatever proxies the environment names.
    environment = dict(os.environ, no_proxy="*", NO_PROXY="*")
    server = subprocess.Popen([jdfencode, "--serve"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=environment)
    line = server.stdout.readline()  # the tool prints the URL once it listens
    match = re.search(r"(http://127\.0\.0\.1:(\d+)/)", line)
    if not match:
        stop(server)
        raise Failure("the workbench printed no URL: " + line + server.stderr.read())
    return server, match.group(1), int(match.group(2))


def start_device(script, scratch):
    port_file = os.path.join(scratch, "device.port")
    device = subprocess.Popen([sys.executable, script, "device", port_file, "--lifetime", "240"])
    wait_for("the test device", lambda: os.path.exists(port_file))
    return device, int(open(port_file).read())


def main():
    jdfencode, device_script, examples, shots = sys.argv[1:5]
    os.makedirs(shots, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="workbench-")
    started = []
    browser = None
    try:
        device, device_port = start_device(device_script, scratch)
        started.append(device)
        server, url, port = start_workbench(jdfencode)
        started.append(server)
        refuses_foreign_requests(port)
        bounds_what_a_client_takes(port)
        browser = Browser(os.path.join(scratch, "profile"))
        browser.call("Page.navigate", url=url)
        browser.wait("the page to start", "document.body && document.body.dataset.ready === 'true'")
        fill_the_form(browser, shots)
        mark_an_invalid_value(browser, shots)
        open_a_document(browser, shots, jdfencode, examples, scratch)
        submit_and_follow(browser, shots, f"http://127.0.0.1:{device_port}/workbench/stuck", scratch)
        foreign = [u for u in browser.requested if not u.startswith((url.rstrip("/"), "blob:", "data:"))]
        if foreign or not browser.requested:
            raise Failure(f"the page fetched from elsewhere than the workbench: {foreign}")
        stop(server)
        if server.returncode != 0:
            raise Failure(f"the workbench ended with {server.returncode} on SIGTERM, not 0: "
                          + server.stderr.read())
    except Failure as e:
        if browser:
            browser.screenshot(os.path.join(shots, "failed.png"))
        print("FAILED:", e, file=sys.stderr)
        return 1
    finally:
        if browser:
            browser.close()
        for process in reversed(started):
            stop(process)
        shutil.rmtree(scratch, ignore_errors=True)
    print("the workbench passed in the browser; screenshots in", shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
