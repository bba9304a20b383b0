#!/usr/bin/env python3
"""A provider of element sets on 127.0.0.1 for the daily recipe's tests, answering as CelesTrak
answers a GP query: the first part of the path names the reply.

  good         200, the download
  gzip         200, the download gzipped with Content-Encoding: gzip, asked for or not
  not-updated  403, the reply to a second download of a group within its 2-hour cycle
  no-data      404, the reply to a query that matches nothing
  cut-short    200, a Content-Length larger than what is sent, then the connection closed
  empty        200, no body

A query other than GROUP=amateur&FORMAT=csv gets 400 (a URL cut at its "&" by a shell, say).
Each request is logged as a line "REPLY QUERY ACCEPT-ENCODING" as it comes. The server listens
on a free port, which it writes to PORT_FILE once it listens, and stops by itself after SECONDS.

Usage: gp_server.py DOWNLOAD PORT_FILE LOG_FILE [SECONDS]
"""
import gzip
import http.server
import os
import sys
import time
import urllib.parse

QUERY = 'GROUP=amateur&FORMAT=csv'
NOT_UPDATED = (b'GP data has not updated since your last successful download of GROUP=amateur'
               b' at 2024-10-28 05:17:02 UTC. Data is updated once every 2 hours.')


class Provider(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    download = b''
    log = None

    def answer(self, status, body, headers=(), length=None):
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        for header in headers:
            self.send_header(*header)
        self.send_header('Content-Length', str(len(body) if length is None else length))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):  # pylint: disable=invalid-name
        url = urllib.parse.urlsplit(self.path)
        reply = url.path.strip('/').split('/')[0]
        with open(self.log, 'a', encoding='utf-8') as log:
            print(reply, url.query or '-', self.headers.get('Accept-Encoding', '-'), file=log)
        if url.query != QUERY:
            self.answer(400, b'Invalid query: "' + url.query.encode() + b'"')
        elif reply == 'good':
            self.answer(200, self.download)
        elif reply == 'gzip':
            self.answer(200, gzip.compress(self.download, mtime=0), [('Content-Encoding', 'gzip')])
        elif reply == 'not-updated':
            self.answer(403, NOT_UPDATED)
        elif reply == 'no-data':
            self.answer(404, b'No GP data found')
        elif reply == 'cut-short':
            self.answer(200, self.download[:len(self.download) // 2],
                        length=len(self.download))
        elif reply == 'empty':
            self.answer(200, b'')
        else:
            self.answer(404, b'Not Found')

    def log_message(self, *args):  # the log file says what came, in its own form
        pass


def main():
    download, port_file, Provider.log = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 300
    with open(download, 'rb') as f:
        Provider.download = f.read()
    server = http.server.HTTPServer(('127.0.0.1', 0), Provider)
    server.timeout = 1
    with open(port_file + '.part', 'w', encoding='ascii') as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + '.part', port_file)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        server.handle_request()
    server.server_close()


if __name__ == '__main__':
    main()
