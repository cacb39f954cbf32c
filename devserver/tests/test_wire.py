"""The line format as the server reads and writes it."""

import unittest

from devserver import wire


class EscapingTest(unittest.TestCase):
    def test_fields_survive_a_round_trip(self):
        for text in ["plain", "tab\there", "two\nlines", "cr\rlf", "back\\slash",
                     "ends in \\", "\\t is not a tab", "", "Привет, мир"]:
            with self.subTest(text=text):
                line = wire.join_line("MSG", "t1", text)
                self.assertNotIn("\n", line)
                self.assertEqual(line.count("\t"), 2)
                self.assertEqual(wire.split_line(line), ["MSG", "t1", text])

    def test_reading_escapes(self):
        cases = [
            ("a\\qb", "a\\qb"),          # unknown escape: backslash stays
            ("a\\\\b", "a\\b"),
            ("x\\ty\\nz\\r", "x\ty\nz\r"),
            ("end\\", "end\\"),          # lone backslash at the end
            ("\\\\n", "\\n"),            # escaped backslash, then a plain n
        ]
        for field, expected in cases:
            with self.subTest(field=field):
                self.assertEqual(wire.unescape(field), expected)

    def test_cr_before_lf_is_dropped_and_empty_lines_have_no_fields(self):
        self.assertEqual(wire.split_line("PING\tt5\r"), ["PING", "t5"])
        self.assertEqual(wire.split_line(""), [])
        self.assertEqual(wire.split_line("\r"), [])


class NumberTest(unittest.TestCase):
    def test_numbers_read_like_the_client_reads_them(self):
        cases = [("42", 42), ("  7", 7), ("-5", -5), ("12abc", 12), ("", 0), ("abc", 0),
                 ("--1", 0), ("- 1", 0), (None, 0), ("1000\t", 1000)]
        for field, expected in cases:
            with self.subTest(field=field):
                self.assertEqual(wire.number(field), expected)

    def test_status_words(self):
        self.assertEqual(wire.status_code("away"), 2)
        self.assertEqual(wire.status_code("Away"), 0)     # unknown words read as online
        self.assertEqual(wire.status_code("bogus"), 0)
        self.assertEqual(wire.status_word(6), "invisible")
        self.assertEqual(wire.status_word(9), "offline")


if __name__ == "__main__":
    unittest.main()
