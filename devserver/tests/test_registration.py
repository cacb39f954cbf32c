"""Registration of a new number: the captcha picture and REGISTER."""

import base64
import struct
import unittest

from devserver.tests.helpers import CLIENT_ID, ServerTest


def decode_gif(data):
    """A plain GIF reader (first frame): returns width, height and the pixel indexes."""
    assert data[:6] in (b"GIF87a", b"GIF89a")
    width, height, packed = struct.unpack("<HHB", data[6:11])
    pos = 13
    if packed & 0x80:
        pos += 3 * (2 << (packed & 7))
    while data[pos] == 0x21:                       # extensions
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    assert data[pos] == 0x2C
    pos += 10
    min_code = data[pos]
    pos += 1
    stream = bytearray()
    while data[pos]:
        stream += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    clear, end = 1 << min_code, (1 << min_code) + 1
    width_bits = min_code + 1
    table = [[i] for i in range(clear)] + [[], []]
    out, prev = [], None
    bitpos = 0
    while True:
        code = 0
        for i in range(width_bits):
            byte = stream[(bitpos + i) >> 3]
            code |= ((byte >> ((bitpos + i) & 7)) & 1) << i
        bitpos += width_bits
        if code == clear:
            table = table[:end + 1]
            width_bits = min_code + 1
            prev = None
            continue
        if code == end:
            break
        if code < len(table):
            entry = table[code]
            if prev is not None:
                table.append(prev + [entry[0]])
        else:
            entry = prev + [prev[0]]
            table.append(entry)
        out.extend(entry)
        prev = entry
        if len(table) == (1 << width_bits) and width_bits < 12:
            width_bits += 1
    return width, height, out


class RegistrationTest(ServerTest):
    server_args = ("--captcha", "4071")

    def registration(self):
        c = self.client()
        c.expect("HELLO")
        c.send("LANG", "0", "ru")
        ok, _ = c.call("REGCAPTCHA")
        self.assertEqual(ok[0], "OK")
        self.assertEqual(len(ok), 4)
        return c, ok[2], base64.b64decode(ok[3])

    def test_captcha_is_a_whole_picture(self):
        _, cid, picture = self.registration()
        self.assertTrue(cid)
        width, height, pixels = decode_gif(picture)
        self.assertEqual((width, height), (120, 40))
        self.assertEqual(len(pixels), 120 * 40)
        self.assertEqual(set(pixels), {0, 1})

    def test_register_then_sign_in(self):
        c, cid, _ = self.registration()
        ok, _ = c.call("REGISTER", "Новичок", "secret1", "new@zorvi.test", cid, "4071")
        self.assertEqual(ok[0], "OK", ok)
        uin = ok[2]
        self.assertGreater(int(uin), 1007)
        ok, _ = self.client().sign_in("new@zorvi.test", "secret1")
        self.assertEqual(ok[2:4], [uin, "Новичок"])
        self.assertIn("n", ok[6])

    def test_register_refusals(self):
        cases = [(("Nick", "secret1", "", "9999"), "captcha"),
                 (("x" * 21, "secret1", "", "4071"), "nick"),
                 (("Nick", "12345", "", "4071"), "password"),
                 (("Nick", "secret1", "demo@zorvi.test", "4071"), "email")]
        for (nick, password, email, code), word in cases:
            with self.subTest(word=word):
                c, cid, _ = self.registration()
                err, _ = c.call("REGISTER", nick, password, email, cid, code)
                self.assertEqual(err[2], "400")
                self.assertIn(word, err[3])

    def test_a_captcha_is_used_once(self):
        c, cid, _ = self.registration()
        self.assertEqual(c.call("REGISTER", "One", "secret1", "", cid, "4071")[0][0], "OK")
        err, _ = c.call("REGISTER", "Two", "secret1", "", cid, "4071")
        self.assertEqual(err[2], "400")


class RestoreTest(ServerTest):
    def test_restore_brings_back_the_fixture_and_ends_sessions(self):
        demo = self.signed_in()
        demo.call("GROUPADD", "Временная")
        demo.call("PASSWD", "demo", "changed1")
        self.ctl.must("err", command="PING", code=500)
        self.ctl.must("restore")
        with self.assertRaises((EOFError, ConnectionError)):
            while True:
                demo.read_line()
        again = self.signed_in()
        tag = again.request("PING")
        self.assertEqual(again.expect("PONG", tag), ["PONG", tag])
        groups = [l[3] for l in again.roster if l[0] == "GROUP"]
        self.assertNotIn("Временная", groups)
        self.assertEqual(self.ctl.must("sessions", all=True)["sessions"][0]["session"],
                         self.ctl.must("sessions", uin=1000)["sessions"][0]["session"])


if __name__ == "__main__":
    unittest.main()
