#!/usr/bin/env python3
"""The web server over HTTPS: nginx with a certificate made by web/nginx/make-cert serves the page
over TLS (checked against that certificate) and answers plain HTTP with a redirect to it; the
addresses ./play --web prints (web/nginx/addresses) are the HTTPS ones then.

    tests/web/https_test.py [SITE]"""

import http.client
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")


class Https(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zf-https-")
        certs = os.path.join(cls.work, "certs")
        subprocess.run([os.path.join(cdp.ROOT, "web", "nginx", "make-cert"), certs], check=True,
                       stdout=subprocess.DEVNULL)
        cls.cert = os.path.join(certs, "zanfara.crt")
        cls.port, cls.tls_port = cdp.free_port(), cdp.free_port()
        env = dict(os.environ, ZANFARA_WEB_TLS_PORT=str(cls.tls_port), ZANFARA_WEB_CERT=cls.cert,
                   ZANFARA_WEB_KEY=os.path.join(certs, "zanfara.key"), ZANFARA_BACKEND_PORT=str(cdp.free_port()),
                   ZANFARA_COLLECTOR_PORT=str(cdp.free_port()), ZANFARA_ROOMS_PORT=str(cdp.free_port()))
        cls.nginx = cdp.Process([os.path.join(cdp.ROOT, "web", "nginx", "run"), os.path.join(cls.work, "nginx"), SITE,
                                 str(cls.port)], os.path.join(cls.work, "nginx.log"), env=env)
        cls.context = ssl.create_default_context(cafile=cls.cert)
        try:
            cdp.wait_for(lambda: cls.get_tls("/index.html") is not None, 20, "nginx over HTTPS")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.nginx.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def get_tls(cls, path):
        c = http.client.HTTPSConnection("127.0.0.1", cls.tls_port, context=cls.context, timeout=5)
        try:
            c.request("GET", path)
            r = c.getresponse()
            return r.status, r.read()
        except OSError:
            return None
        finally:
            c.close()

    def test_the_page_over_tls(self):
        status, body = self.get_tls("/index.html")
        self.assertEqual(status, 200)
        self.assertIn(b'<canvas id="canvas"', body)
        self.assertEqual(self.get_tls("/sw.js")[0], 200)

    def test_a_certificate_it_was_not_given_is_refused(self):
        c = http.client.HTTPSConnection("127.0.0.1", self.tls_port, context=ssl.create_default_context(), timeout=5)
        with self.assertRaises(ssl.SSLError):
            c.request("GET", "/index.html")
        c.close()

    def test_plain_http_is_sent_to_https(self):
        for path in ("/", "/index.html?seed=3"):
            c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
            c.request("GET", path, headers={"Host": "127.0.0.1"})
            r = c.getresponse()
            self.assertEqual(r.status, 301, path)
            self.assertEqual(r.getheader("Location"), "https://127.0.0.1:%d%s" % (self.tls_port, path))
            c.close()

    def addresses(self, *args, **env):
        base = {k: v for k, v in os.environ.items() if k != "ZANFARA_WEB_TLS_PORT"}
        run = subprocess.run([os.path.join(cdp.ROOT, "web", "nginx", "addresses"), *args], check=True, text=True,
                             capture_output=True, env=dict(base, ZANFARA_WEB_PORT=str(self.port), **env))
        return run.stdout.split()

    def test_the_printed_addresses_follow_tls(self):
        tls = self.addresses("--lan", ZANFARA_WEB_TLS_PORT=str(self.tls_port), ZF_HOST_ADDRESSES="192.0.2.7 2001:db8::7")
        self.assertEqual(tls, ["https://127.0.0.1:%d/" % self.tls_port, "https://192.0.2.7:%d/" % self.tls_port,
                               "https://[2001:db8::7]:%d/" % self.tls_port])
        with urllib.request.urlopen(tls[0], context=self.context, timeout=5) as r:
            self.assertEqual(r.status, 200)
            self.assertIn(b'<canvas id="canvas"', r.read())
        self.assertEqual(self.addresses(), ["http://127.0.0.1:%d/" % self.port], "without TLS: plain HTTP, no LAN")

if __name__ == "__main__":
    if len(sys.argv) == 2:
        SITE = os.path.abspath(sys.argv[1])
        del sys.argv[1:]
    if not os.path.exists(os.path.join(SITE, "index.html")):
        print("the browser build is missing (cmake --preset web && cmake --build --preset web)")
        sys.exit(77)
    unittest.main(verbosity=2)
