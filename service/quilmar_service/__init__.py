"""Local stand-in for the Quilmar online service: web API, patch server and tools.

Written only from the wire formats, never from the launcher's own code, so that a
fault on one side cannot hide behind the same fault on the other.
"""
