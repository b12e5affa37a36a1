"""The mail tests' aiosmtpd handler: Maildir delivery that also keeps each mail's data as it arrived
(raw/NNNN.eml), a log of the commands (events.log), and 550 for the senders and recipients named
after the folder on the command line."""
import os

from aiosmtpd.handlers import Mailbox


class RecordingMailbox(Mailbox):
    def __init__(self, mail_dir, refused):
        # Maildir makes its folders only for a folder that does not exist yet.
        for sub in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(mail_dir, sub), exist_ok=True)
        super().__init__(mail_dir)
        self.refused = set(refused)
        self.log_path = os.path.join(mail_dir, "events.log")
        self.raw_dir = os.path.join(mail_dir, "raw")
        os.makedirs(self.raw_dir, exist_ok=True)
        self.count = 0

    def log(self, line):
        with open(self.log_path, "a") as log:
            log.write(line + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        self.log("HELO")
        return "250 " + server.hostname

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.log("MAIL " + address)
        if address in self.refused:
            return "550 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.log("RCPT " + address)
        if address in self.refused:
            return "550 recipient refused"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(self.raw_dir, "%04d.eml" % self.count), "wb") as raw:
            raw.write(envelope.original_content)
        status = await super().handle_DATA(server, session, envelope)
        self.log("DATA")
        return status

    async def handle_QUIT(self, server, session, envelope):
        self.log("QUIT")
        return "221 Bye"

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) < 1:
            parser.error("The directory for the maildir is required")
        return cls(args[0], args[1:])
