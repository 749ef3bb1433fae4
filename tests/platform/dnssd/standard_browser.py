"""A standard DNS-SD browser for the interoperability test: python-zeroconf prints one line per
resolved instance of the type, "found NAME PORT ADDRESSES user-data=TEXT", after a line
"types TYPE..." of the service types the link lists. It runs until its input closes."""

import sys

from zeroconf import IPVersion, ServiceBrowser, ServiceStateChange, Zeroconf, ZeroconfServiceTypes

SERVICE_TYPE = "_corvanev1._udp.local."


def on_change(zeroconf, service_type, name, state_change):
    if state_change not in (ServiceStateChange.Added, ServiceStateChange.Updated):
        return
    info = zeroconf.get_service_info(service_type, name, timeout=3000)
    if info is None:
        return
    user_data = info.properties.get(b"user-data", b"").decode()
    addresses = ",".join(info.parsed_addresses()) or "-"
    print(f"found {name} {info.port} {addresses} user-data={user_data}", flush=True)


def main():
    zeroconf = Zeroconf(ip_version=IPVersion.V4Only)
    types = ZeroconfServiceTypes.find(zc=zeroconf, timeout=2)
    print("types " + " ".join(sorted(types)), flush=True)
    ServiceBrowser(zeroconf, SERVICE_TYPE, handlers=[on_change])
    sys.stdin.read()
    zeroconf.close()


if __name__ == "__main__":
    main()
