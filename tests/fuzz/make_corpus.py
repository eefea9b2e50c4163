#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: a few valid commands and events, each a 12-byte header and its payload.

Built with struct, independently of the C++ encoders. Run from anywhere: python3 tests/fuzz/make_corpus.py
"""
import pathlib
import struct

FIXED, SERIALIZED = 3, 4
HWND = 0x0000000100000002


def message(data_type, code, payload=b""):
    return struct.pack("<IiI", data_type, code, len(payload)) + payload


def narrow(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def wide(text):
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data)) + data


def event_block(*fields):
    """A 4104-byte fixed event: (offset, bytes) pairs on zeros."""
    block = bytearray(4104)
    for offset, data in fields:
        block[offset:offset + len(data)] = data
    return bytes(block)


SEEDS = {
    "create_browser": message(FIXED, 0, struct.pack("<i4x4QiI", 1, 0x10DE, 0x2204, 0, 0xA1, 1280, 720)
                              + b"https://example.test/\0"),
    "stop_browser": message(FIXED, 1, struct.pack("<Q", HWND)),
    "execute_javascript": message(FIXED, 2, struct.pack("<Qi", HWND, 7) + b"document.title\0"),
    "resize_browser": message(FIXED, 3, struct.pack("<IIQ", 800, 600, HWND)),
    "load_url": message(FIXED, 4, struct.pack("<Q", HWND) + b"about:blank\0"),
    "set_audio_mute": message(FIXED, 5, struct.pack("<QB", HWND, 1)),
    "terminate_app": message(FIXED, 6),
    "ime_commit_text": message(SERIALIZED, 7, struct.pack("<Q", HWND) + wide("\uac00") + struct.pack("<iii", -1, -1, 0)),
    "ime_set_composition": message(SERIALIZED, 8, struct.pack("<Q", HWND) + wide("ab") + struct.pack("<I", 1)
                                   + struct.pack("<iiIIi", 0, 2, 0xFF000000, 0, 1) + struct.pack("<iiii", -1, -1, 2, 2)),
    "ime_cancel_composition": message(SERIALIZED, 9, struct.pack("<Q", HWND)),
    "win_msg": message(SERIALIZED, 10, struct.pack("<QIQQ", HWND, 513, 1, (100 << 16) | 50)),
    "set_authentication_token": message(FIXED, 25, bytes(8) + b"token\0"),
    "set_cookie": message(SERIALIZED, 26, narrow("https://example.test/") + narrow("name") + narrow("value")
                          + narrow("/")),
    "delete_cookies": message(SERIALIZED, 27, narrow("https://example.test/") + narrow("name")),
    "preload_browser": message(FIXED, 28),
    "set_js_dialog_confirm": message(FIXED, 32, struct.pack("<QqB", HWND, 5, 1)),
    "set_volume_level": message(FIXED, 33, struct.pack("<f", 0.5)),
    "reload_browser": message(FIXED, 34, struct.pack("<QB", HWND, 1)),
    "ime_finish_composition": message(SERIALIZED, 35, struct.pack("<QB", HWND, 0)),
    "event_after_created": message(FIXED, 19, event_block((0, struct.pack("<QiB", HWND, 1, 1)),
                                                          (16, struct.pack("<iiQQi", 1280, 720, HWND, 0x42, 21)))),
    "event_js_callback": message(FIXED, 13, event_block((0, struct.pack("<Q", HWND)), (8, b"first"),
                                                        (2056, b"second"))),
    "event_range_changed": message(SERIALIZED, 18, struct.pack("<QiiQ", HWND, 0, 1, 1) + struct.pack("<iiii", 1, 2, 3, 4)),
    "event_load_error": message(SERIALIZED, 24, struct.pack("<Qi", HWND, -105) + narrow("ERR_NAME_NOT_RESOLVED")
                                + narrow("https://x.invalid/")),
    "event_js_dialog": message(SERIALIZED, 30, struct.pack("<Qi", HWND, 1) + narrow("sure?") + struct.pack("<q", 9)),
    "event_preload_done": message(FIXED, 29),
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()
