"""A pointer driven through a VNC server (RFB 3.8, RFC 6143): as much of the protocol as a click
needs. wayvnc puts such a pointer into a wlroots compositor as a virtual pointer device of its
seat, so that the compositor sees the click as it sees a person's, before its X clients do."""

import socket
import struct
import time

VERSION = b"RFB 003.008\n"
SECURITY_NONE = 1
POINTER_EVENT = 5
LEFT_BUTTON = 1


class RfbError(Exception):
    pass


class Pointer:
    """A connection to the server at a Unix socket, with the framebuffer's size."""

    def __init__(self, path, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(str(path))
        try:
            self.handshake()
        except BaseException:
            self.sock.close()
            raise

    def receive(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise RfbError(f"the server closed the connection after {len(data)} of {count} bytes")
            data += chunk
        return data

    def reason(self):
        (length,) = struct.unpack(">I", self.receive(4))
        return self.receive(length).decode(errors="replace")

    def handshake(self):
        offered = self.receive(12)
        if not offered.startswith(b"RFB ") or offered[4:11] < b"003.008":
            raise RfbError(f"the server offers {offered!r}, not RFB 3.8")
        self.sock.sendall(VERSION)
        (count,) = struct.unpack(">B", self.receive(1))
        if count == 0:
            raise RfbError(f"the server refuses: {self.reason()}")
        types = self.receive(count)
        if SECURITY_NONE not in types:
            raise RfbError(f"the server offers security types {list(types)}, not None")
        self.sock.sendall(struct.pack(">B", SECURITY_NONE))
        (result,) = struct.unpack(">I", self.receive(4))
        if result != 0:
            raise RfbError(f"security handshake failed: {self.reason()}")
        self.sock.sendall(struct.pack(">B", 1))  # ClientInit: share the desktop
        self.width, self.height = struct.unpack(">HH", self.receive(4))
        self.receive(16)  # the pixel format: no pixels are asked for
        self.name = self.reason()

    def pointer(self, x, y, buttons=0):
        self.sock.sendall(struct.pack(">BBHH", POINTER_EVENT, buttons, x, y))

    def click(self, x, y):
        """Moved there, then the left button pressed and released, with pauses a hand makes."""
        self.pointer(x, y)
        time.sleep(0.15)
        self.pointer(x, y, LEFT_BUTTON)
        time.sleep(0.05)
        self.pointer(x, y)

    def close(self):
        self.sock.close()
