"""Switches of a server that is unavailable for a while and says when to come back: a 503
for the first "unavailable_ms" after the switch was first applied, and a "Retry-After"
header on the answers that a switch makes fail."""

from __future__ import annotations

UNAVAILABLE = 503


def unavailable_now(switches, server: str, taken: tuple[str, dict] | None) -> bool:
    """Whether the switch taken for this request still answers 503: its window counts from
    the first request it was applied to."""
    if not taken or not isinstance(taken[1].get("unavailable_ms"), (int, float)):
        return False
    elapsed = switches.seconds_since_first_use(server, taken[0])
    return elapsed is not None and elapsed * 1000.0 < taken[1]["unavailable_ms"]


def retry_after_header(switch: dict, status: int) -> dict:
    """The extra header of a failed answer whose switch names a Retry-After (seconds, or any
    text, sent as given)."""
    value = switch.get("retry_after")
    if value is None or isinstance(value, bool) or status < 400:
        return {}
    return {"Retry-After": str(value)}
