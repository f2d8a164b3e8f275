"""A private CUPS server on a loopback port, with a default queue that
prints to /dev/null and keeps each job's document in its spool folder."""

import os
import shutil
import socket
import subprocess
import tempfile
import time


class PrivateCups:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavrin-cups-")
        os.chmod(self.root, 0o755)
        self.spool = os.path.join(self.root, "spool")
        for sub in ("spool", "spool/tmp", "cache", "state", "log", "ppd"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
            os.chmod(os.path.join(self.root, sub), 0o777)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.server = "127.0.0.1:%d" % self.port
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            f.write("Listen 127.0.0.1:%d\n" % self.port)
            f.write("LogLevel warn\nWebInterface No\nBrowsing No\nPreserveJobFiles Yes\n"
                    "PreserveJobHistory Yes\nMaxJobs 0\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                    "</Policy>\n")
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            f.write("FileDevice Yes\n")
            f.write("ServerRoot %s\n" % self.root)
            f.write("RequestRoot %s\n" % self.spool)
            f.write("TempDir %s\n" % os.path.join(self.spool, "tmp"))
            f.write("CacheDir %s\n" % os.path.join(self.root, "cache"))
            f.write("StateDir %s\n" % os.path.join(self.root, "state"))
            f.write("ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
            for log in ("AccessLog", "ErrorLog", "PageLog"):
                f.write("%s %s\n" % (log, os.path.join(self.root, "log", log.lower())))
        self.proc = subprocess.Popen(
            ["cupsd", "-f", "-c", os.path.join(self.root, "cupsd.conf"),
             "-s", os.path.join(self.root, "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    break
            except OSError:
                time.sleep(0.2)
        else:
            self.stop()
            raise RuntimeError("cupsd did not start: " + self.log())
        env = self.env()
        subprocess.run(["lpadmin", "-h", self.server, "-p", "tavrin-test", "-E",
                        "-v", "file:/dev/null", "-m", "raw"],
                       check=True, env=env, capture_output=True)
        subprocess.run(["lpadmin", "-h", self.server, "-d", "tavrin-test"],
                       check=True, env=env, capture_output=True)

    def env(self):
        home = os.path.join(self.root, "home")
        os.makedirs(home, exist_ok=True)
        return dict(os.environ, CUPS_SERVER=self.server, HOME=home)

    def documents(self):
        """The documents of all jobs, oldest first."""
        names = sorted(n for n in os.listdir(self.spool) if n.startswith("d"))
        return [os.path.join(self.spool, n) for n in names]

    def log(self):
        try:
            with open(os.path.join(self.root, "log", "errorlog")) as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.root, ignore_errors=True)
