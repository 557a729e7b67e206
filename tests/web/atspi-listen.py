# Prints, one JSON object a line, what the Linux accessibility bus tells a
# screen reader about the page's log ("遊戲畫面"): text inserted and
# deleted, children added and removed, each with the time it came.
import json
import sys
import time

import pyatspi


def in_log(accessible):
    for _ in range(12):
        if accessible is None:
            return False
        if accessible.name == "遊戲畫面":
            return True
        accessible = accessible.parent
    return False


def heard(event):
    try:
        if not in_log(event.source):
            return
        print(json.dumps({"at": time.time(), "type": event.type, "role": event.source.getRoleName(), "text": str(event.any_data)}, ensure_ascii=False), flush=True)
    except Exception:  # An object gone before it could be asked about.
        pass


pyatspi.Registry.registerEventListener(heard, "object:text-changed", "object:children-changed")
print(json.dumps({"ready": True}), flush=True)
sys.stdout.flush()
pyatspi.Registry.start()
