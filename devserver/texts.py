"""Texts the server puts into ERR lines and its own messages, in English and Russian."""

TEXTS = {
    "wrong_login": ("Wrong number or password", "Неверный номер или пароль"),
    "too_many": ("Wait %d min and try again.", "Подождите %d мин и попробуйте снова."),
    "outdated": ("This version is too old", "Эта версия устарела"),
    "sign_in_first": ("Sign in first", "Сначала войдите"),
    "already_signed_in": ("Already signed in", "Вход уже выполнен"),
    "unknown_command": ("Unknown command", "Неизвестная команда"),
    "no_such_number": ("No such number", "Нет такого номера"),
    "empty_message": ("Empty message", "Пустое сообщение"),
    "to_yourself": ("That is your own number", "Это ваш собственный номер"),
    "contacts_only": ("This person takes messages from contacts only",
                      "Этот человек принимает сообщения только от контактов"),
    "chat_banned": ("You may not write in the general chat", "Вам запрещено писать в общий чат"),
    "buzz_off": ("Wake up is turned off", "Будильник выключен"),
    "buzz_offline": ("The contact is offline", "Контакт не в сети"),
    "buzz_often": ("15 s between wake-ups", "15 с между будильниками"),
    "already_in_list": ("already in your list", "уже в вашем списке"),
    "not_in_list": ("Not in your list", "Нет в вашем списке"),
    "no_such_group": ("No such group", "Нет такой группы"),
    "group_exists": ("a group with this name exists", "группа с таким именем уже есть"),
    "empty_name": ("Empty name", "Пустое имя"),
    "service_account": ("The service account cannot be changed",
                        "Служебный номер нельзя изменить"),
    "default_group": ("The main group cannot be deleted", "Основную группу нельзя удалить"),
    "bad_list": ("Unknown list", "Неизвестный список"),
    "bad_status": ("Unknown status", "Неизвестный статус"),
    "wrong_password": ("Wrong current password", "Неверный текущий пароль"),
    "short_password": ("password: 6 to 64 characters", "password: от 6 до 64 символов"),
    "no_avatar": ("No picture", "Нет картинки"),
    "bad_picture": ("The picture is damaged", "Картинка повреждена"),
    "nobody": ("Nobody found", "Никого не нашлось"),
    "not_moderator": ("Only moderators may do this", "Это могут только модераторы"),
    "bad_request": ("Bad request", "Неверный запрос"),
    "not_allowed": ("Not allowed", "Нельзя"),
    "captcha_wrong": ("Wrong captcha code", "Неверный код с картинки (captcha)"),
    "nick_bad": ("nick: 1 to 20 characters", "nick: от 1 до 20 символов"),
    "email_taken": ("email is taken", "email уже занят"),
}


def text(key, lang="en", *args):
    en, ru = TEXTS[key]
    t = ru if lang == "ru" else en
    return t % args if args else t
