"""Presence, roster changes, authorization, profile and people search."""

import base64
import unittest

from devserver.tests.helpers import ServerTest


def contact(lines, uin):
    found = [l for l in lines if l[0] == "CONTACT" and l[2] == str(uin)]
    return found[0] if found else None


class PresenceTest(ServerTest):
    def test_status_changes_reach_watchers_and_own_other_sessions(self):
        boris = self.signed_in("1002", "boris1")
        demo = self.signed_in()
        other = self.signed_in()
        boris.expect("STATUS", where=lambda f: f[1:3] == ["1000", "online"])
        ok, _ = demo.call("STATUS", "away", "на обеде")
        self.assertEqual(ok[0], "OK")
        self.assertEqual(boris.expect("STATUS", where=lambda f: f[2] == "away"),
                         ["STATUS", "1000", "away", "на обеде"])
        self.assertEqual(other.expect("MYSTATUS"), ["MYSTATUS", "away", "на обеде"])
        self.assertTrue(demo.nothing_more("MYSTATUS"))

    def test_people_who_do_not_watch_hear_nothing(self):
        grigory = self.signed_in("1004", "grisha1")   # has nobody in the list
        demo = self.signed_in()
        demo.call("STATUS", "dnd", "")
        self.assertTrue(grigory.nothing_more("STATUS"))

    def test_invisible_shows_offline_except_to_the_visible_list(self):
        boris = self.signed_in("1002", "boris1")
        vera = self.signed_in("1003", "vera123")
        demo = self.signed_in()
        for c in (boris, vera):
            c.expect("STATUS", where=lambda f: f[1:3] == ["1000", "online"])
        demo.call("LISTSET", "1002", "v", "1")
        demo.call("STATUS", "invisible", "")
        self.assertEqual(boris.expect("STATUS", where=lambda f: f[1] == "1000")[2], "invisible")
        self.assertEqual(vera.expect("STATUS", where=lambda f: f[1] == "1000")[2], "offline")
        # Always-invisible list hides even an online status.
        demo.call("STATUS", "online", "")
        vera.expect("STATUS", where=lambda f: f[1:3] == ["1000", "online"])
        demo.call("LISTSET", "1003", "i", "1")
        self.assertEqual(vera.expect("STATUS", where=lambda f: f[1] == "1000")[2], "offline")

    def test_status_set_through_control_without_a_session(self):
        demo = self.signed_in()
        self.ctl.must("presence", uin=1004, status="occupied", text="busy")
        self.assertEqual(demo.expect("STATUS", where=lambda f: f[1] == "1004"),
                         ["STATUS", "1004", "occupied", "busy"])
        self.ctl.must("presence", uin=1004, status=None)
        self.assertEqual(demo.expect("STATUS", where=lambda f: f[1] == "1004")[2], "offline")

    def test_offline_is_not_a_status_to_set(self):
        demo = self.signed_in()
        err, _ = demo.call("STATUS", "offline", "")
        self.assertEqual(err[2], "400")


class RosterChangesTest(ServerTest):
    def reload(self, c):
        ok, lines = c.call("ROSTER")
        self.assertEqual(ok[0], "OK")
        return lines

    def test_add_move_rename_delete(self):
        demo = self.signed_in()
        other = self.signed_in()
        grigory = self.signed_in("1004", "grisha1")
        self.assertIsNone(contact(self.reload(demo), 1007))
        ok, _ = demo.call("CADD", "1007", "1", "Бан", "")
        self.assertEqual(ok[2], "ok")
        self.assertEqual(contact(self.reload(demo), 1007)[3:5], ["1", "Бан"])
        self.assertEqual(other.expect("CONTACT")[1:4], ["1007", "1", "Бан"])
        demo.call("CMOVE", "1007", "2")
        demo.call("CALIAS", "1007", "Новое имя")
        self.assertEqual(contact(self.reload(demo), 1007)[3:5], ["2", "Новое имя"])
        demo.call("CDEL", "1007")
        self.assertIsNone(contact(self.reload(demo), 1007))
        self.assertEqual(other.expect("CONTACTDEL"), ["CONTACTDEL", "1007"])
        # The added person hears about it.
        boris = self.signed_in("1002", "boris1")
        self.assertEqual(boris.call("CADD", "1004", "0", "", "")[0][2], "ok")
        self.assertEqual(grigory.expect("ADDED"), ["ADDED", "1002", "Борис"])

    def test_refusals(self):
        demo = self.signed_in()
        cases = [("CADD", ["1002", "0", "", ""], "409"),
                 ("CADD", ["99999", "0", "", ""], "404"),
                 ("CADD", ["1000", "0", "", ""], "400"),
                 ("CDEL", ["1"], "403"),
                 ("CDEL", ["1007"], "404"),
                 ("CDEL", ["1005"], "404"),          # on the ignore list only
                 ("CMOVE", ["1002", "77"], "404"),
                 ("CALIAS", ["1007", "x"], "404"),
                 ("GROUPADD", ["Друзья"], "409"),
                 ("GROUPADD", [""], "400"),
                 ("GROUPREN", ["77", "x"], "404"),
                 ("GROUPDEL", ["0"], "403"),
                 ("GROUPDEL", ["77"], "404"),
                 ("LISTSET", ["1002", "x", "1"], "400"),
                 ("LISTSET", ["1", "g", "1"], "403")]
        for command, args, code in cases:
            with self.subTest(command=command, args=args):
                err, _ = demo.call(command, *args)
                self.assertEqual(err[0], "ERR")
                self.assertEqual(err[2], code)

    def test_groups(self):
        demo = self.signed_in()
        ok, _ = demo.call("GROUPADD", "Семья")
        gid = ok[2]
        demo.call("CMOVE", "1004", gid)
        demo.call("GROUPREN", gid, "Родня")
        lines = self.reload(demo)
        groups = [l[2:] for l in lines if l[0] == "GROUP"]
        self.assertEqual(groups[-1], [gid, "Родня", "3"])
        self.assertEqual(contact(lines, 1004)[3], gid)
        demo.call("GROUPDEL", gid)
        lines = self.reload(demo)
        self.assertNotIn(gid, [l[2] for l in lines if l[0] == "GROUP"])
        self.assertEqual(contact(lines, 1004)[3], "0")

    def test_lists_keep_entries_outside_the_groups(self):
        demo = self.signed_in()
        demo.call("LISTSET", "1006", "g", "1")
        entry = contact(self.reload(demo), 1006)
        self.assertEqual((entry[3], entry[10]), ("-1", "g"))
        demo.call("LISTSET", "1006", "g", "0")
        self.assertIsNone(contact(self.reload(demo), 1006))
        # A contact in a group keeps its group when it goes on a list.
        demo.call("LISTSET", "1002", "i", "1")
        demo.call("LISTSET", "1002", "v", "1")
        entry = contact(self.reload(demo), 1002)
        self.assertEqual((entry[3], entry[10]), ("1", "vi"))
        # Deleting it from the list keeps the list entry.
        demo.call("CDEL", "1002")
        self.assertEqual(contact(self.reload(demo), 1002)[3], "-1")


class AuthorizationTest(ServerTest):
    def test_request_answer_and_mutual(self):
        grigory = self.signed_in("1004", "grisha1")
        ok, _ = grigory.call("CADD", "1003", "0", "", "Это Григорий")
        self.assertEqual(ok[2], "wait")
        self.assertEqual(contact(grigory.call("ROSTER")[1], 1003)[9], "wait")
        vera = self.signed_in("1003", "vera123")   # the request waited for her
        req = vera.expect("AUTHREQ")
        self.assertEqual(req[1:3], ["1004", "Grigory"])
        self.assertEqual(req[4], "Это Григорий")
        self.assertEqual(len(req), 8)
        ok, _ = vera.call("AUTHREPLY", "1004", "add", "", "0")
        self.assertEqual(ok[0], "OK")
        reply = grigory.expect("AUTHREPLY")
        self.assertEqual(reply[1:3], ["1003", "yes"])
        self.assertEqual(reply[5], "add")
        self.assertEqual(grigory.expect("MUTUAL")[1], "1003")
        self.assertEqual(vera.expect("MUTUAL")[1], "1004")
        self.assertEqual(contact(grigory.call("ROSTER")[1], 1003)[9], "ok")
        self.assertEqual(contact(vera.call("ROSTER")[1], 1004)[3], "0")
        # Answered requests do not come back.
        later = self.signed_in("1003", "vera123")
        self.assertTrue(later.nothing_more("AUTHREQ"))

    def test_someone_already_in_the_list_needs_no_request(self):
        demo = self.signed_in()
        demo.call("CDEL", "1003")
        ok, _ = demo.call("CADD", "1003", "0", "", "")
        self.assertEqual(ok[2], "ok")             # Vera has Demo in her list

    def test_declined_and_blocked(self):
        grigory = self.signed_in("1004", "grisha1")
        vera = self.signed_in("1003", "vera123")
        vera_other = self.signed_in("1003", "vera123")
        grigory.call("CADD", "1003", "0", "", "")
        vera.expect("AUTHREQ")
        vera.call("AUTHREPLY", "1004", "block", "", "0")
        self.assertEqual(grigory.expect("AUTHREPLY")[1:3], ["1003", "no"])
        self.assertEqual(vera_other.expect("AUTHDONE"), ["AUTHDONE", "1004"])
        self.assertEqual(contact(vera.call("ROSTER")[1], 1004)[10], "g")
        self.assertEqual(contact(grigory.call("ROSTER")[1], 1003)[9], "no")


class ProfileTest(ServerTest):
    def test_info_fields(self):
        demo = self.signed_in()
        ok, _ = demo.call("INFO", "1001")
        fields = dict(f.split("=", 1) for f in ok[2:])
        self.assertEqual(fields["nick"], "Алиса")
        self.assertEqual(fields["gender"], "f")
        self.assertEqual(fields["status"], "online")
        self.assertEqual(fields["bot"], "1")
        for key in ("first", "last", "age", "city", "country", "homepage", "about", "avatar",
                    "seen", "created", "account", "status_text", "birth"):
            self.assertIn(key, fields)
        self.assertEqual(demo.call("INFO", "99999")[0][2], "404")

    def test_profile_and_settings_changes(self):
        boris = self.signed_in("1002", "boris1")
        demo = self.signed_in()
        ok, _ = demo.call("PROFILE", "nick=Демо", "city=Тверь", "about=строка\nещё", "gender=f")
        self.assertEqual(ok[0], "OK")
        fields = dict(f.split("=", 1) for f in demo.call("INFO", "1000")[0][2:])
        self.assertEqual((fields["nick"], fields["city"], fields["about"], fields["gender"]),
                         ("Демо", "Тверь", "строка\nещё", "f"))
        self.assertEqual(boris.expect("CONTACT")[1:5], ["1000", "1", "", "Демо"])
        demo.call("PROFILE", "buzz=0", "msgfrom=contacts")
        settings = dict(f.split("=", 1) for f in demo.call("SETTINGS")[0][2:])
        self.assertEqual((settings["buzz"], settings["msgfrom"]), ("0", "contacts"))
        self.assertEqual(boris.call("BUZZ", "1000")[0][2], "403")

    def test_password_change_signs_out_the_other_places(self):
        demo = self.signed_in()
        other = self.signed_in()
        self.assertEqual(demo.call("PASSWD", "wrong", "newpass1")[0][2], "403")
        self.assertEqual(demo.call("PASSWD", "demo", "short")[0][2], "400")
        self.assertEqual(demo.call("PASSWD", "demo", "newpass1")[0][0], "OK")
        self.assertEqual(other.expect("BYE"), ["BYE", "pwchanged"])
        self.assertEqual(self.client().sign_in("1000", "demo")[0][2], "401")
        self.assertEqual(self.client().sign_in("1000", "newpass1")[0][0], "OK")

    def test_avatar_round_trip(self):
        boris = self.signed_in("1002", "boris1")
        demo = self.signed_in()
        picture = base64.b64encode(b"GIF89a" + bytes(range(40))).decode()
        self.assertEqual(demo.call("AVATAR", "1000")[0][2], "404")
        ok, _ = demo.call("AVATARSET", "image/gif", picture)
        digest = ok[2]
        self.assertTrue(digest)
        self.assertLess(len(digest), 16)
        self.assertEqual(boris.expect("CONTACT")[7], digest)
        ok, _ = boris.call("AVATAR", "1000")
        self.assertEqual(ok[2:], [digest, "image/gif", picture])
        self.assertEqual(demo.call("AVATARSET", "image/gif", "***")[0][2], "400")
        ok, _ = demo.call("AVATARSET", "-", "-")
        self.assertEqual(ok[2], "")
        self.assertEqual(boris.call("AVATAR", "1000")[0][2], "404")


class SearchTest(ServerTest):
    def test_search_criteria(self):
        demo = self.signed_in()
        self.signed_in("1002", "boris1")
        cases = [(["uin=1003"], ["1003"]),
                 (["nick=ал"], ["1001"]),
                 (["email=GRIGORY@zorvi.test"], ["1004"]),
                 (["gender=f", "city=моск"], ["1003"]),
                 (["agemin=35", "agemax=40"], ["1004"]),
                 (["online=1", "gender=m"], ["1000", "1002"]),
                 (["nick=nobody-like-this"], [])]
        for criteria, expected in cases:
            with self.subTest(criteria=criteria):
                tag = demo.request("SEARCH", *criteria, "page=0")
                ok, lines = demo.answer(tag)
                self.assertEqual(ok[0], "OK")
                self.assertEqual(sorted(l[2] for l in lines), expected)
                self.assertEqual(ok[2], str(len(expected)))
                for l in lines:
                    self.assertEqual(l[:2], ["SR", tag])
                    self.assertEqual(len(l), 8)

    def test_everyone_page_excludes_the_special_numbers(self):
        demo = self.signed_in()
        ok, lines = demo.call("SEARCH", "page=0")
        uins = {l[2] for l in lines}
        self.assertNotIn("1", uins)
        self.assertNotIn("2", uins)
        self.assertIn("1001", uins)
        self.assertEqual(ok[2:], [str(len(lines)), "0", "20"])

    def test_random_partner_is_someone_online(self):
        demo = self.signed_in()
        ok, lines = demo.call("RANDOM", "f", "0", "0")
        self.assertEqual(ok[0], "OK")
        self.assertEqual([l[2] for l in lines], ["1001"])      # the only woman online
        self.assertEqual(demo.call("RANDOM", "m", "90", "99")[0][2], "404")


if __name__ == "__main__":
    unittest.main()
