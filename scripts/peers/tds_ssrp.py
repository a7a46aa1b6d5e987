#!/usr/bin/python3
"""The SQL Server Browser (SSRP, UDP) of the loopback TDS test server: answers CLNT_BCAST_EX (0x02)
and CLNT_UCAST_EX (0x03) with the test server's instances, all on its TCP port, and CLNT_UCAST_INST
(0x04, the instance name, NUL) with that one instance; an unknown instance gets no answer.
  tds_ssrp.py TCP_PORT      prints its UDP port on its first line; serves until killed"""
import socket
import sys

SERVER_NAME = "VXTDS"
INSTANCES = ["MSSQLSERVER", "SEGUNDA"]


def reply(tcp_port, instances=INSTANCES):
    text = "".join("ServerName;%s;InstanceName;%s;IsClustered;No;Version;15.0.2000.5;tcp;%s;;" % (SERVER_NAME, i, tcp_port)
                   for i in instances).encode("cp1252")
    return bytes([0x05]) + len(text).to_bytes(2, "little") + text


def main():
    tcp_port = sys.argv[1]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    answer = reply(tcp_port)
    while True:
        data, peer = s.recvfrom(4096)
        if not peer[0].startswith("127."):
            continue
        if data[:1] in (b"\x02", b"\x03"):
            s.sendto(answer, peer)
        elif data[:1] == b"\x04" and data.endswith(b"\x00"):
            asked = data[1:-1].decode("cp1252", "replace")
            known = [i for i in INSTANCES if i.lower() == asked.lower()]
            if known:
                s.sendto(reply(tcp_port, known), peer)


if __name__ == "__main__":
    main()
