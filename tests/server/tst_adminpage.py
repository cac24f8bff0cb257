#!/usr/bin/python3
"""The admin page of tarvik-server in Debian's chromium, headless, driven through chromedriver.

Usage: tst_adminpage.py TARVIK_SERVER TARVIK_REGSVR SIMULATOR_MODULE
Starts a real server on a free loopback port on a fresh simulated registrar, opens the page with the token
in the address's fragment and checks what a person would: the token leaves the address and stays in the
tab's session storage, the status shows, the tape follows new printing, X report, Z report with its
confirmation (cancelled, then confirmed), reset, a wrong token and signing in again.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

TOKEN = "5eb1c0de5eb1c0de5eb1c0de5eb1c0de"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    server_bin, regsvr, simulator = sys.argv[1:4]
    home = tempfile.mkdtemp(prefix="tarvik-adminpage-")
    env = dict(os.environ)
    for name in ("config", "data", "state"):
        env["XDG_%s_HOME" % name.upper()] = os.path.join(home, name)
    env["HOME"] = home
    env.pop("TARVIK_PASSWORD", None)
    subprocess.run([regsvr, "register", simulator], env=env, check=True, capture_output=True)
    registry = os.path.join(home, "config/tarvik/registry/HKEY_CURRENT_USER.reg")
    with open(registry, "w") as f:
        f.write('Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Simulator]\n'
                '"Synchronous"=dword:00000001\n')
    token_file = os.path.join(home, "token")
    fd = os.open(token_file, os.O_WRONLY | os.O_CREAT, 0o600)
    os.write(fd, (TOKEN + " admin\n").encode())
    os.close(fd)

    server = subprocess.Popen([server_bin, "--listen", "127.0.0.1:0", "--token-file", token_file], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
    browser = None
    try:
        line = server.stdout.readline()
        match = re.search(r"принимает запросы на (http://127\.0\.0\.1:\d+)", line)
        if not match:
            fail("the server did not start: " + line)
        url = match.group(1)

        def api(method, path, body=None):
            data = json.dumps(body).encode() if body is not None else None
            request = urllib.request.Request(url + path, data=data, method=method,
                                             headers={"Authorization": "Bearer " + TOKEN,
                                                      "Content-Type": "application/json"})
            try:
                with urllib.request.urlopen(request, timeout=60) as answer:
                    return answer.status, json.loads(answer.read())
            except urllib.error.HTTPError as e:
                return e.code, json.loads(e.read() or b"{}")

        def sale(name):
            status, _ = api("POST", "/api/v1/receipts", {"kind": 1, "items": [{"name": name, "quantity": 1000, "price": 100}],
                                                          "payments": [{"amount": 100}]})
            if status != 201:
                fail("the receipt %s was not made: %d" % (name, status))

        sale("Первый товар")

        profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=home)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=1280,900"):
            options.add_argument(argument)
        browser = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(browser, 30)
        text = lambda element_id: browser.find_element(By.ID, element_id).text
        visible = lambda element_id: browser.find_element(By.ID, element_id).is_displayed()

        browser.get(url + "/#token=" + TOKEN)
        wait.until(lambda b: "Tarvik" in text("status-model"))
        if "token" in browser.current_url:
            fail("the token stayed in the address: " + browser.current_url)
        if browser.execute_script("return sessionStorage.getItem('tarvik-server-token')") != TOKEN:
            fail("the token is not in the tab's session storage")
        wait.until(lambda b: "Первый товар" in text("tape"))
        if visible("login"):
            fail("the sign-in form shows beside the panel")
        # The panel fits the window: the tape scrolls, not the page.
        if browser.execute_script("return document.documentElement.scrollHeight > window.innerHeight"):
            fail("the page is taller than the window")

        # The tape follows what is printed after the page opened.
        sale("Второй товар")
        wait.until(lambda b: "Второй товар" in text("tape"))

        browser.find_element(By.ID, "x-report").click()
        wait.until(lambda b: text("message") == "X-отчет снят.")

        _, status = api("GET", "/api/v1/status")
        shifts = status["shift"]["closed_shifts"]
        browser.find_element(By.ID, "z-report").click()
        wait.until(lambda b: visible("z-confirm"))
        browser.find_element(By.ID, "z-confirm-no").click()
        wait.until(lambda b: not visible("z-confirm"))
        time.sleep(1)
        if api("GET", "/api/v1/status")[1]["shift"]["closed_shifts"] != shifts:
            fail("the Z report was taken though its confirmation was cancelled")
        browser.find_element(By.ID, "z-report").click()
        wait.until(lambda b: visible("z-confirm"))
        browser.find_element(By.ID, "z-confirm-yes").click()
        wait.until(lambda b: text("message") == "Z-отчет снят, смена закрыта.")
        if api("GET", "/api/v1/status")[1]["shift"]["closed_shifts"] != shifts + 1:
            fail("the Z report was not taken")

        # A document left open: reset cancels it.
        api("POST", "/api/v1/calls", {"calls": [{"op": "StartSession", "args": ["s:Кассир1", "i4:1"]},
                                                {"op": "StartDocument", "args": ["i4:1", "i2:1", "s:1", "s:Кассир2"]}]})
        wait.until(lambda b: text("status-document").startswith("вид 1"))
        browser.find_element(By.ID, "reset").click()
        wait.until(lambda b: text("message") == "Сброс: открытый документ отменён.")
        if api("GET", "/api/v1/status")[1]["document"] is not None:
            fail("reset left the document open")

        # Signing out and in: a wrong token is refused, the right one lets in.
        browser.find_element(By.ID, "logout").click()
        wait.until(lambda b: visible("login"))
        if visible("panel"):
            fail("the panel shows beside the sign-in form")
        browser.find_element(By.ID, "token").send_keys("wrong")
        browser.find_element(By.ID, "login-button").click()
        wait.until(lambda b: "Токен не подошёл" in text("login-message"))
        browser.find_element(By.ID, "token").send_keys(TOKEN)
        browser.find_element(By.ID, "login-button").click()
        wait.until(lambda b: "Tarvik" in text("status-model"))
        if visible("login"):
            fail("the sign-in form stayed after signing in")

        # A page opened without a token asks for one.
        browser.execute_script("sessionStorage.clear()")
        browser.get(url + "/")
        wait.until(lambda b: visible("login"))
        print("PASS: the admin page in chromium")
    finally:
        if browser is not None:
            browser.quit()
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(60)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
