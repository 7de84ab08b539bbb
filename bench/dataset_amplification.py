"""Peak memory of the dataset download and extraction against input size.

Each case runs `dataset_memory` (bench/dataset_memory.cpp, built in
build/bench) in a fresh process and reads the growth of its peak resident
size (VmHWM); the input is the body received or the archive's size. The bound to
keep is 64 MiB + 64 n for n input bytes. A loopback HTTP server in this
process streams the bodies; the archives are written piece by piece, so the
script itself stays small.

    .venv/bin/python bench/dataset_amplification.py [--quick]
"""
import http.server
import os
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRIVER = os.path.join(ROOT, "build", "bench", "dataset_memory")
MIB = 1 << 20
PIECE = b"\0" * MIB
CHUNKED_CAP = 8 << 30  # an endless body still ends somewhere


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        kind, _, size = self.path.strip("/").partition("/")
        self.send_response(200)
        if kind == "honest":
            n = int(size)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.send_zeros(n)
        elif kind == "announced":
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
        else:  # a small announced length, then a chunked body without end
            self.send_header("Content-Length", "10")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n" % len(PIECE) + PIECE + b"\r\n"
            try:
                for _ in range(CHUNKED_CAP // MIB):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
        self.close_connection = True

    def send_zeros(self, n):
        try:
            while n > 0:
                self.wfile.write(PIECE[:min(n, MIB)])
                n -= min(n, MIB)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def run(*args):
    out = subprocess.run([DRIVER, *args], capture_output=True, text=True, check=True).stdout
    size, growth, result = out.strip().split(" ", 2)
    return int(size), int(growth), result


def zip_of_zeros(path, size, method):
    """One member of `size` zero bytes, compressed by zipfile piece by piece."""
    with zipfile.ZipFile(path, "w", method, compresslevel=9) as z:
        with z.open("bomb.qplib", "w", force_zip64=size >= (1 << 32) - 1) as member:
            left = size
            while left > 0:
                member.write(PIECE[:min(left, MIB)])
                left -= min(left, MIB)


def numeric_text(size):
    lines, state, total = [], 12345, 0
    while total < size:
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        line = b"%d %d 0.%d\n" % (state % 100000, (state >> 8) % 977, state % 1000003)
        lines.append(line)
        total += len(line)
    return b"".join(lines)


def zip_of_text(path, size):
    """Ordinary members: numeric text like an instance file, 4 MiB each."""
    piece = numeric_text(4 * MIB)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(max(1, size // len(piece))):
            z.writestr("set/p%d.qplib" % i, piece)


def zstd_frame(blocks):
    """A zstd frame with a 128 MiB window; `blocks` yields (type, size, data)."""
    out = bytearray(b"\x28\xb5\x2f\xfd\x00\x88")
    items = list(blocks)
    for i, (kind, size, data) in enumerate(items):
        header = (size << 3) | (kind << 1) | (1 if i == len(items) - 1 else 0)
        out += header.to_bytes(3, "little") + data
    return bytes(out)


def zip_of_zstd(path, output, raw_per_block):
    """One zstd member (method 93, which zipfile does not write) of RLE blocks
    of 128 KiB, each followed by a raw block of `raw_per_block` bytes."""
    block, blocks, crc, produced = 128 * 1024, [], 0, 0
    raw = numeric_text(raw_per_block)[:raw_per_block] if raw_per_block else b""
    while produced < output:
        blocks.append((1, block, b"A"))
        crc = zlib.crc32(b"A" * block, crc)
        produced += block
        if raw:
            blocks.append((0, len(raw), raw))
            crc = zlib.crc32(raw, crc)
            produced += len(raw)
    data = zstd_frame(blocks)
    name = b"bomb.qplib"
    common = struct.pack("<HHHHHIIIHH", 63, 0, 93, 0, 0x21, crc, len(data), produced,
                         len(name), 0)
    local = b"PK\x03\x04" + common + name
    central = b"PK\x01\x02" + struct.pack("<H", 0x031E) + common + struct.pack(
        "<HHHII", 0, 0, 0, 0o100644 << 16, 0) + name
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central),
                                      len(local) + len(data), 0)
    with open(path, "wb") as f:
        f.write(local + data + central + end)


def line(label, size, growth, result):
    bound = 64 * MIB + 64 * size
    ratio = growth / size if size else 0.0
    print("%-34s %14d %10.2f %8.3f %6.2f  %s" % (label, size, growth / MIB, ratio,
                                               growth / bound, result[:60]))
    return ratio, growth / bound


def main():
    quick = "--quick" in sys.argv
    subprocess.run(["bash", os.path.join(ROOT, "bench", "build.sh"), "dataset_memory"],
                   check=True)
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d" % server.server_address[1]
    sizes = [16 * MIB, 128 * MIB] if quick else [16 * MIB, 128 * MIB, 1024 * MIB]
    print("%-34s %14s %10s %8s %6s  %s" % ("case", "input bytes", "peak MiB", "per byte",
                                          "/bound", "result"))
    worst = []
    for n in sizes:
        worst.append(line("download, honest", *run("download", "%s/honest/%d" % (url, n),
                                                   str(4 << 30))))
        worst.append(line("download, endless chunked (limit n)",
                          *run("download", url + "/endless", str(n))))
    worst.append(line("download, 1 TiB announced", *run("download", url + "/announced",
                                                        str(4 << 30))))
    with tempfile.TemporaryDirectory() as tmp:
        archive, folder = os.path.join(tmp, "a.zip"), os.path.join(tmp, "out")
        cases = []
        for n in sizes:
            cases.append(("extract, text members", lambda p, n=n: zip_of_text(p, n)))
        for n in ([256 * MIB] if quick else [256 * MIB, 1536 * MIB]):
            cases.append(("extract, deflate bomb %d MiB" % (n >> 20),
                          lambda p, n=n: zip_of_zeros(p, n, zipfile.ZIP_DEFLATED)))
            cases.append(("extract, bzip2 bomb %d MiB" % (n >> 20),
                          lambda p, n=n: zip_of_zeros(p, n, zipfile.ZIP_BZIP2)))
            cases.append(("extract, zstd RLE bomb %d MiB" % (n >> 20),
                          lambda p, n=n: zip_of_zstd(p, n, 0)))
        # zstd members that fill a 128 MiB window: one just within the ratio
        # limit (about 63), one beyond it (about 250).
        for raw in (2100, 520):
            cases.append(("extract, zstd 128 MiB window, raw %d" % raw,
                          lambda p, raw=raw: zip_of_zstd(p, 130 * MIB, raw)))
        for label, make in cases:
            make(archive)
            worst.append(line(label, *run("extract", archive, folder)))
            subprocess.run(["rm", "-rf", folder], check=True)
    server.shutdown()
    print("worst: %.3f bytes of peak growth per input byte; %.2f of 64 MiB + 64 n"
          % (max(w[0] for w in worst), max(w[1] for w in worst)))


if __name__ == "__main__":
    main()
