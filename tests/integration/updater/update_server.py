"""A small update server for the updater tests, on 127.0.0.1 and a free port it prints first.

Routes (the first path segment decides):
  /m/NAME/...          the file NAME from the root folder as application/json (the rest is ignored)
  /file/NAME           the file NAME with a Content-Length
  /chunked/NAME        the file NAME in chunks, without a Content-Length
  /broken/NAME         announces the file's length plus 1000, sends half the file and hangs up
  /announce/N/NAME      announces a length of N bytes, sends the file NAME and hangs up
  /slow/MS/NAME        waits MS milliseconds, then answers like /file/NAME
  /status/CODE         an empty answer with that status
  /redirect/N/REST     N redirects, then /REST
  /goto?URL            one redirect to URL (percent-decoded), wherever it points
Every request is logged as one JSON line (path and headers) to the log file.
Standard library only.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")

    def read(self, name):
        with open(os.path.join(self.server.root, name), "rb") as f:
            return f.read()

    def send_body(self, body, content_type="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        parts = self.path.split("?")[0].split("/")[1:]
        kind = parts[0] if parts else ""
        try:
            if kind == "m":
                self.send_body(self.read(parts[1]), "application/json")
            elif kind == "file":
                self.send_body(self.read(parts[1]))
            elif kind == "chunked":
                body = self.read(parts[1])
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, len(body), 1000):
                    piece = body[i:i + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            elif kind == "broken":
                body = self.read(parts[1])
                self.send_response(200)
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif kind == "announce":
                self.send_response(200)
                self.send_header("Content-Length", parts[1])
                self.end_headers()
                self.wfile.write(self.read(parts[2]))
                self.wfile.flush()
                self.close_connection = True
            elif kind == "slow":
                time.sleep(int(parts[1]) / 1000.0)
                self.send_body(self.read(parts[2]))
            elif kind == "status":
                self.send_response(int(parts[1]))
                if int(parts[1]) != 204:
                    self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "redirect":
                count = int(parts[1])
                rest = "/".join(parts[2:])
                target = "/redirect/%d/%s" % (count - 1, rest) if count > 0 else "/" + rest
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "goto":
                self.send_response(302)
                self.send_header("Location", urllib.parse.unquote(self.path.split("?", 1)[1]))
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except FileNotFoundError:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def main():
    root, log_path = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    server.log_path = log_path
    server.log_lock = threading.Lock()
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
