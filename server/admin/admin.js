// The admin page of tarvik-server: the token from the address's #token= fragment (or typed), kept in this
// tab's session storage; the registrar's status, the paper tape as it prints, X and Z reports and reset.
"use strict";

const storageKey = "tarvik-server-token";
let token = "";
let tapeOffset = -1;
let timers = [];

function $(id) { return document.getElementById(id); }

function takeTokenFromAddress() {
  const match = /(?:^#|&)token=([^&]*)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(storageKey, decodeURIComponent(match[1]));
    // The token leaves the address bar and the history at once.
    history.replaceState(null, "", location.pathname + location.search);
  }
  return sessionStorage.getItem(storageKey) || "";
}

async function api(method, path, body) {
  const options = { method, headers: { "Authorization": "Bearer " + token } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let json = {};
  try { json = await response.json(); } catch (e) { json = {}; }
  if (response.status === 401) {
    logout("Токен не подошёл: введите другой.");
    throw new Error("401");
  }
  return { status: response.status, json };
}

function describeError(answer) {
  const e = answer.json.error;
  if (!e) return "HTTP " + answer.status;
  if (typeof e === "string") return e;
  return (e.comment || "") + (e.code !== undefined && e.code !== null ? " (" + e.code + ")" : "");
}

function show(text, isError) {
  const m = $("message");
  m.textContent = text;
  m.className = isError ? "error" : "";
}

async function refreshStatus() {
  try {
    const { status, json } = await api("GET", "/api/v1/status");
    $("connection").textContent = status === 200 ? "на связи" : "ошибка " + status;
    if (status !== 200) return;
    if (!json.initialised) {
      $("status-model").textContent = "не инициализирован: " + json.initialisation.comment;
      return;
    }
    // The name carries the version already for the simulated registrar; "№" stays with its number.
    const version = json.model.major + "." + json.model.minor;
    $("status-model").textContent = (json.model.name.includes(version) ? json.model.name : json.model.name + " " + version) +
        ", зав.\u00a0№\u00a0" + json.model.serial;
    $("status-shift").textContent = (json.shift.open ? "открыта" : "закрыта") + ", закрытых смен: " + json.shift.closed_shifts;
    $("status-document").textContent = json.document
      ? "вид " + json.document.kind + ", № " + json.document.number + ", сумма " + money(json.document.total)
      : "нет";
    $("status-counters").textContent = "всего " + json.counters.all_documents + ", фискальных " + json.counters.fiscal_documents +
      ", итог продаж " + json.counters.sales_total;
    $("status-cash").textContent = money(json.drawer_cash);
    $("status-lease").textContent = json.lease ? json.lease.holder + " (ещё " + Math.ceil(json.lease.expires_in) + " с)" : "нет";
  } catch (e) {
    if (e.message !== "401") $("connection").textContent = "нет связи";
  }
}

function money(kopecks) {
  return (kopecks / 100).toFixed(2) + " руб.";
}

async function refreshTape() {
  try {
    const { status, json } = await api("GET", "/api/v1/tape" + (tapeOffset >= 0 ? "?offset=" + tapeOffset : ""));
    if (status !== 200) return;
    const tape = $("tape");
    if (json.missing) {
      tape.textContent = "Ленты нет: сервер работает не с имитатором регистратора.";
      return;
    }
    if (json.reset) tape.textContent = "";
    if (json.text) tape.append(document.createTextNode(json.text));
    tapeOffset = json.offset;
    if (json.text && $("follow").checked) tape.scrollTop = tape.scrollHeight;
  } catch (e) { /* shown by the status */ }
}

async function command(button, path, done) {
  button.disabled = true;
  show("Выполняется…");
  try {
    const answer = await api("POST", path, {});
    if (answer.status === 200) show(done(answer.json));
    else show(describeError(answer), true);
  } catch (e) {
    if (e.message !== "401") show("Нет связи с сервером.", true);
  } finally {
    button.disabled = false;
    refreshStatus();
    refreshTape();
  }
}

function start() {
  $("login").hidden = true;
  $("panel").hidden = false;
  refreshStatus();
  refreshTape();
  timers = [setInterval(refreshStatus, 2000), setInterval(refreshTape, 1000)];
}

function logout(message) {
  sessionStorage.removeItem(storageKey);
  token = "";
  timers.forEach(clearInterval);
  timers = [];
  $("panel").hidden = true;
  $("login").hidden = false;
  $("login-message").textContent = message || "";
  $("token").focus();
}

document.addEventListener("DOMContentLoaded", () => {
  $("login").addEventListener("submit", (event) => {
    event.preventDefault();
    token = $("token").value.trim();
    if (!token) return;
    sessionStorage.setItem(storageKey, token);
    $("token").value = "";
    start();
  });
  $("logout").addEventListener("click", () => logout(""));
  $("x-report").addEventListener("click", (e) => command(e.target, "/api/v1/reports/x", () => "X-отчет снят."));
  $("z-report").addEventListener("click", () => $("z-confirm").showModal());
  $("z-confirm").addEventListener("close", () => {
    if ($("z-confirm").returnValue === "yes")
      command($("z-report"), "/api/v1/reports/z", () => "Z-отчет снят, смена закрыта.");
  });
  $("reset").addEventListener("click", (e) => command(e.target, "/api/v1/reset", (json) =>
    json.document_cancelled ? "Сброс: открытый документ отменён." : "Сброс: ошибка сброшена, открытого документа не было."));
  token = takeTokenFromAddress();
  if (token) start();
  else logout("");
});
