"""HTTPS server of update_https_test and of the end-to-end tests: serves the version file on
a loopback port with a self-signed certificate and logs every connection and request, so
the test can tell a connection whose certificate the client refused from a request that
was answered.

python3 https_server.py <folder> <pid> [port [tls1.1]]: reads cert.pem and key.pem from the
folder, listens on the port (any free one when 0 or not given), speaking at most TLS 1.1 when
told so, writes the port into <folder>/port and the log
into <folder>/server.log, and ends once the process <pid> (the test's runner) has gone, or
after ten minutes. The reply is the content of <folder>/reply when that file exists.
"""
import http.server
import os
import socket
import ssl
import sys
import threading
import time

folder, watched = sys.argv[1], int(sys.argv[2])
port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
legacy = len(sys.argv) > 4 and sys.argv[4] == "tls1.1"
log_lock = threading.Lock()


def log(line):
    with log_lock, open(os.path.join(folder, "server.log"), "a", encoding="utf-8") as out:
        out.write(line + "\n")


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))
if legacy:
    # A server of the old kind: TLS 1.0 and 1.1 only, with the ciphers they allow.
    context.set_ciphers("DEFAULT:@SECLEVEL=0")
    context.minimum_version = ssl.TLSVersion.TLSv1
    context.maximum_version = ssl.TLSVersion.TLSv1_1


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        log("GET %s agent=%s" % (self.path, self.headers.get("User-Agent", "")))
        body = b"1.3\r\n<https://download.example.test/tamlo-1.3.zip>"
        try:
            with open(os.path.join(folder, "reply"), "rb") as reply:
                body = reply.read()
        except OSError:
            pass
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def handle(self):
        try:
            super().handle()
        except OSError as error:
            # A client that refused the certificate after the handshake.
            log("request failed: %s" % error)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        raw, address = self.socket.accept()
        raw.settimeout(10)
        try:
            connection = context.wrap_socket(raw, server_side=True)
        except OSError as error:
            log("tls failed: %s" % error)
            raw.close()
            raise
        log("tls connection")
        return connection, address


class DualStackServer(Server):
    # "localhost" may resolve to ::1 first: listen on both families where IPv6 exists.
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def listen():
    try:
        return DualStackServer(("::", port), Handler)
    except OSError:
        return Server(("127.0.0.1", port), Handler)


server = listen()


def watch():
    deadline = time.time() + 600
    while time.time() < deadline:
        try:
            os.kill(watched, 0)
        except OSError:
            break
        time.sleep(0.5)
    server.shutdown()


threading.Thread(target=watch, daemon=True).start()
port_file = os.path.join(folder, "port")
with open(port_file + ".new", "w", encoding="ascii") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".new", port_file)
server.serve_forever()
