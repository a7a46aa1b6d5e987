#!/usr/bin/python3
"""The SQL Server Browser (SSRP, UDP) of the loopback TDS test server: answers CLNT_BCAST_EX (0x02)
and CLNT_UCAST_EX (0x03) with the test server's instances, all on its TCP port.
  tds_ssrp.py TCP_PORT      prints its UDP port on its first line; serves until killed"""
import socket
import sys

SERVER_NAME = "VXTDS"
INSTANCES = ["MSSQLSERVER", "SEGUNDA"]


def reply(tcp_port):
    text = "".join("ServerName;%s;InstanceName;%s;IsClustered;No;Version;15.0.2000.5;tcp;%s;;" % (SERVER_NAME, i, tcp_port)
                   for i in INSTANCES).encode("cp1252")
    return bytes([0x05]) + len(text).to_bytes(2, "little") + text


def main():
    tcp_port = sys.argv[1]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    answer = reply(tcp_port)
    while True:
        data, peer = s.recvfrom(4096)
        if peer[0].startswith("127.") and data[:1] in (b"\x02", b"\x03"):
            s.sendto(answer, peer)


if __name__ == "__main__":
    main()
