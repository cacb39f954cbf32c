"""Messages between accounts: delivery states, offline storage, history, wake-ups."""

import unittest

from devserver.tests.helpers import ServerTest


def from_sender(uin):
    return lambda f: len(f) > 2 and f[2] == str(uin)


class ChatBetweenTwoTest(ServerTest):
    def setUp(self):
        super().setUp()
        self.demo = self.signed_in()
        self.boris = self.signed_in("1002", "boris1")

    def test_message_goes_through_every_delivery_state(self):
        text = "Привет!\tКак дела?\nВторая строка \\ с обратной чертой"
        ok, _ = self.demo.call("MSG", "1002", text)
        self.assertEqual(ok[0], "OK")
        mid, when = ok[2], ok[3]
        self.assertGreater(int(mid), 0)
        msg = self.boris.expect("MSG")
        self.assertEqual(msg, ["MSG", mid, "1000", when, "", text])
        self.boris.send("ACK", "0", mid)
        self.assertEqual(self.demo.expect("DELIVERED"), ["DELIVERED", mid])
        self.boris.send("READ", "0", "1000", mid)
        self.assertEqual(self.demo.expect("READ"), ["READ", "1002", mid])
        # Reading the same again, or an id from nobody's conversation, tells nobody.
        self.boris.send("READ", "0", "1000", mid)
        self.boris.send("READ", "0", "1003", mid)
        self.assertTrue(self.boris.nothing_more("READ"))
        self.assertTrue(self.demo.nothing_more("READ"))

    def test_ids_grow_and_a_repeated_ack_changes_nothing(self):
        first, _ = self.demo.call("MSG", "1002", "one")
        second, _ = self.demo.call("MSG", "1002", "two")
        self.assertGreater(int(second[2]), int(first[2]))
        self.boris.send("ACK", "0", first[2])
        self.boris.send("ACK", "0", first[2])
        self.assertEqual(self.demo.expect("DELIVERED"), ["DELIVERED", first[2]])
        self.assertTrue(self.demo.nothing_more("DELIVERED"))

    def test_only_the_recipient_can_acknowledge(self):
        ok, _ = self.demo.call("MSG", "1002", "mine")
        self.demo.send("ACK", "0", ok[2])
        self.assertTrue(self.demo.nothing_more("DELIVERED"))

    def test_other_sessions_of_the_sender_get_sent(self):
        second = self.signed_in()
        ok, _ = self.demo.call("MSG", "1002", "from the first place")
        self.assertEqual(second.expect("SENT"), ["SENT", ok[2], "1002", ok[3],
                                                 "from the first place"])
        self.assertTrue(self.demo.nothing_more("SENT"))
        # Both sessions of the recipient get the message.
        third = self.signed_in("1002", "boris1")
        ok2, _ = self.demo.call("MSG", "1002", "to both")
        for c in (self.boris, third):
            self.assertEqual(c.expect("MSG", where=lambda f: f[1] == ok2[2])[5], "to both")

    def test_typing_is_relayed(self):
        self.demo.send("TYPING", "0", "1002", "1")
        self.assertEqual(self.boris.expect("TYPING"), ["TYPING", "1000", "1"])
        self.demo.send("TYPING", "0", "1002", "0")
        self.assertEqual(self.boris.expect("TYPING"), ["TYPING", "1000", "0"])

    def test_buzz_reaches_the_contact_and_is_limited(self):
        ok, _ = self.demo.call("BUZZ", "1002")
        self.assertEqual(ok[0], "OK")
        buzz = self.boris.expect("BUZZ")
        self.assertEqual(buzz[1], "1000")
        self.assertGreater(int(buzz[2]), 1000000000)
        err, _ = self.demo.call("BUZZ", "1002")
        self.assertEqual(err[:1] + err[2:3], ["ERR", "429"])

    def test_refused_messages(self):
        cases = [("99999", "hello", "404"),
                 ("1004", "hello", "403"),      # takes messages from contacts only
                 ("1002", "", "400"),
                 ("1000", "to myself", "400")]
        for to, text, code in cases:
            with self.subTest(to=to, text=text):
                err, _ = self.demo.call("MSG", to, text)
                self.assertEqual(err[0], "ERR")
                self.assertEqual(err[2], code)
                self.assertTrue(err[3])

    def test_untagged_message_is_delivered_without_an_answer(self):
        self.demo.send("MSG", "0", "1002", "no answer wanted")
        self.assertEqual(self.boris.expect("MSG")[5], "no answer wanted")
        self.assertTrue(self.demo.nothing_more("OK"))


class ServiceAccountTest(ServerTest):
    def test_the_service_account_answers_automatically(self):
        demo = self.signed_in()
        ok, _ = demo.call("MSG", "1", "есть кто?")
        self.assertEqual(ok[0], "OK")
        reply = demo.expect("MSG", where=from_sender(1))
        self.assertEqual(reply[4], "a")
        self.assertTrue(reply[5])


class BuzzRefusalTest(ServerTest):
    def test_buzz_refusals(self):
        demo = self.signed_in()
        self.signed_in("1003", "vera123")       # has wake-ups turned off
        cases = [("1003", "403"), ("1004", "409"), ("99999", "404")]
        for uin, code in cases:
            with self.subTest(uin=uin):
                err, _ = demo.call("BUZZ", uin)
                self.assertEqual(err[0], "ERR")
                self.assertEqual(err[2], code)


class OfflineMessagesTest(ServerTest):
    def test_messages_wait_for_the_next_sign_in(self):
        demo = self.signed_in()
        sent = [demo.call("MSG", "1002", t)[0][2] for t in ("first", "second")]
        boris = self.client()
        ok, _ = boris.sign_in("1002", "boris1")
        got = [boris.expect("MSG"), boris.expect("MSG")]
        self.assertEqual([m[1] for m in got], sent)
        self.assertEqual([m[5] for m in got], ["first", "second"])
        for m in got:
            self.assertIn("o", m[4])
            boris.send("ACK", "0", m[1])
        self.assertEqual(demo.expect("DELIVERED")[1], sent[0])
        self.assertEqual(demo.expect("DELIVERED")[1], sent[1])

    def test_offline_messages_come_after_ready(self):
        demo = self.signed_in()
        demo.call("MSG", "1002", "waiting")
        boris = self.client()
        boris.expect("HELLO")
        boris.call("LOGIN", "1002", "boris1", "online", "Zorvi/1.7.1/171/x/en", "")
        boris.call("ROSTER")
        self.assertTrue(boris.nothing_more("MSG"))
        boris.call("READY")
        self.assertEqual(boris.expect("MSG")[5], "waiting")

    def test_unacknowledged_message_is_repeated_after_a_reconnect(self):
        demo = self.signed_in()
        boris = self.signed_in("1002", "boris1")
        ok, _ = demo.call("MSG", "1002", "did you get it?")
        self.assertEqual(boris.expect("MSG")[1], ok[2])
        boris.close()       # gone before sending ACK
        self.ctl.must("wait", uin=1000, command="STATUS", direction="out",
                      contains="1002\toffline")
        again = self.signed_in("1002", "boris1")
        self.assertEqual(again.expect("MSG")[1], ok[2])
        again.send("ACK", "0", ok[2])
        self.assertEqual(demo.expect("DELIVERED")[1], ok[2])
        third = self.signed_in("1002", "boris1")
        self.assertTrue(third.nothing_more("MSG"))

    def test_messages_from_an_ignored_person_never_arrive(self):
        demo = self.signed_in()
        spam = self.signed_in("1005", "spam123")
        ok, _ = spam.call("MSG", "1000", "buy now")
        self.assertEqual(ok[0], "OK")
        self.assertTrue(demo.nothing_more("MSG"))
        later = self.signed_in()
        self.assertTrue(later.nothing_more("MSG"))


class HistoryTest(ServerTest):
    def test_history_pages_back_with_delivery_flags(self):
        demo = self.signed_in()
        boris = self.signed_in("1002", "boris1")
        ids = []
        for i in range(5):
            ok, _ = demo.call("MSG", "1002", "m%d" % i)
            ids.append(ok[2])
            boris.expect("MSG")
        boris.send("ACK", "0", ids[3])
        boris.send("READ", "0", "1000", ids[2])
        demo.expect("READ")
        tag = demo.request("HIST", "1002", "0", "3")
        ok, lines = demo.answer(tag)
        self.assertEqual(ok, ["OK", tag, "3", "1"])
        self.assertEqual([l[2] for l in lines], ids[2:])
        for l in lines:
            self.assertEqual(len(l), 8)
            self.assertEqual(l[0], "HM")
            self.assertEqual(l[3:5], ["1000", "1002"])
        flags = {l[2]: l[6] for l in lines}
        self.assertIn("r", flags[ids[2]])
        self.assertIn("d", flags[ids[3]])
        self.assertEqual(flags[ids[4]], "")
        ok, older = demo.call("HIST", "1002", ids[2], "10")
        self.assertEqual(ok[2:], ["2", "0"])
        self.assertEqual([l[7] for l in older], ["m0", "m1"])
        # Both sides read the same conversation.
        ok, theirs = boris.call("HIST", "1000", "0", "20")
        self.assertEqual([l[2] for l in theirs], ids)

    def test_fixture_history_and_deleting_it_for_one_side(self):
        demo = self.signed_in()
        ok, lines = demo.call("HIST", "1001", "0", "20")
        self.assertEqual(int(ok[2]), len(lines))
        self.assertEqual(lines[0][7], "Привет! Я Алиса, демо-собеседник.")
        self.assertIn("\n", lines[2][7])
        ok, _ = demo.call("HISTDEL", "1001")
        self.assertEqual(ok[0], "OK")
        ok, lines = demo.call("HIST", "1001", "0", "20")
        self.assertEqual((ok[2], lines), ("0", []))
        self.assertTrue(self.ctl.must("messages", uin=1001)["messages"])


class GeneralChatTest(ServerTest):
    def test_subscribers_share_the_room(self):
        demo = self.signed_in()
        boris = self.signed_in("1002", "boris1")
        outsider = self.signed_in("1003", "vera123")
        ok, _ = demo.call("CCHAT", "SUB")
        self.assertEqual(ok[2:], ["2", "0"])
        ok, _ = boris.call("CCHAT", "SUB")
        self.assertEqual(ok[3], "1")             # a moderator
        sent, _ = boris.call("MSG", "2", "всем привет")
        for c in (demo, boris):
            line = c.expect("MSG", where=lambda f: f[1] == sent[2])
            self.assertEqual(line, ["MSG", sent[2], "2", sent[3], "c", "всем привет", "1002",
                                    "Борис"])
        self.assertTrue(outsider.nothing_more("MSG"))

    def test_chat_history_carries_the_authors(self):
        demo = self.signed_in()
        ok, lines = demo.call("HIST", "2", "0", "50")
        self.assertEqual(ok[0], "OK")
        self.assertEqual(len(lines), 2)
        for l in lines:
            self.assertEqual(len(l), 10)
            self.assertEqual(l[4], "2")
            self.assertEqual(l[6], "c")
        self.assertEqual(lines[0][8:], ["1002", "Борис"])

    def test_hiding_and_moderation(self):
        demo = self.signed_in()
        demo.call("CCHAT", "SUB")
        ok, _ = demo.call("CCHAT", "MUTE", "1003")
        self.assertEqual(ok[2:], ["1003", "Вера Петрова"])
        again = self.signed_in()
        tag = again.request("CCHAT", "SUB")
        ok, hidden = again.answer(tag)
        self.assertEqual(hidden, [["CM", tag, "1003", "Вера Петрова"]])
        err, _ = demo.call("CCHAT", "BAN", "1003", "3600")
        self.assertEqual(err[2], "403")          # not a moderator
        boris = self.signed_in("1002", "boris1")
        ok, _ = boris.call("CCHAT", "BAN", "1003", "3600")
        self.assertGreater(int(ok[3]), 1000000000)
        vera = self.signed_in("1003", "vera123")
        err, _ = vera.call("MSG", "2", "let me speak")
        self.assertEqual(err[2], "403")
        boris.call("CCHAT", "UNBAN", "1003")
        self.assertEqual(vera.call("MSG", "2", "thanks")[0][0], "OK")


class DemoPeerTest(ServerTest):
    def test_peer_reads_types_and_answers(self):
        demo = self.signed_in(lang="ru")
        ok, _ = demo.call("MSG", "1001", "Привет, Алиса")
        mid = ok[2]
        self.assertEqual(demo.expect("DELIVERED"), ["DELIVERED", mid])
        self.assertEqual(demo.expect("READ"), ["READ", "1001", mid])
        self.assertEqual(demo.expect("TYPING"), ["TYPING", "1001", "1"])
        answer = demo.expect("MSG", where=from_sender(1001))
        self.assertGreater(int(answer[1]), int(mid))
        self.assertTrue(answer[5])
        self.assertNotEqual(answer[5], "Привет, Алиса")

    def test_peer_echoes_what_it_does_not_understand(self):
        demo = self.signed_in()
        demo.call("MSG", "1001", "zebra\tcrossing")
        answer = demo.expect("MSG", where=from_sender(1001))
        self.assertIn("zebra\tcrossing", answer[5])

    def test_peer_answers_a_wake_up(self):
        demo = self.signed_in()
        self.assertEqual(demo.call("BUZZ", "1001")[0][0], "OK")
        self.assertTrue(demo.expect("MSG", where=from_sender(1001))[5])


if __name__ == "__main__":
    unittest.main()
