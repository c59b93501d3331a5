// The bridge's transport. Runs in the bridge's own isolated script world of the top-level document
// only, at document start; the only script that can reach the shell's message handler, which is
// registered in this world alone. Frames never get it, and the page's own scripts cannot see it.
//
// The shell gives each committed document a number (its token); every message carries it, and the
// shell drops messages whose token is not the web view's current document. Calls made before the
// token arrives wait here.
(() => {
  'use strict';
  const CALL = 'ferroway-bridge:call';
  const REPLY = 'ferroway-bridge:reply';
  const DELIVER = 'ferroway-bridge:deliver';
  const HELLO = 'ferroway-bridge:hello';
  const READY = 'ferroway-bridge:ready';
  const FETCH = 'plugin:__bridge|fetch_channel_data';

  const handler = window.webkit.messageHandlers.ferrowayBridge;
  const waiting = [];
  let fetchId = 0;

  function tell(type, detail) {
    document.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // The shell answers '1' + JSON for success, '0' + JSON (a string) for failure.
  function post(body) {
    return handler.postMessage(globalThis.__fwBridgeToken + ' ' + body);
  }

  function call(id, body) {
    post(body).then((answer) => {
      if (typeof answer !== 'string' || answer.length < 2) return; // dropped: another document now
      tell(REPLY, '{"id":' + id + ',"ok":' + (answer[0] === '1') + ',"value":' + answer.slice(1) + '}');
    }, (error) => {
      tell(REPLY, '{"id":' + id + ',"ok":false,"value":' + JSON.stringify(String(error && error.message)) + '}');
    });
  }

  function flush() {
    if (typeof globalThis.__fwBridgeToken !== 'number') return;
    for (const [id, body] of waiting.splice(0)) call(id, body);
  }

  document.addEventListener(CALL, (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = detail.slice(0, colon);
    if (!/^[0-9]{1,15}$/.test(id)) return;
    waiting.push([id, detail.slice(colon + 1)]);
    flush();
  });
  document.addEventListener(HELLO, () => tell(READY, null));

  // Called by the shell (script evaluation in this world) after the document committed.
  globalThis.__fwBridgeAdopt = (token) => {
    globalThis.__fwBridgeToken = token;
    flush();
  };

  // Called by the shell with one message for this document: a callback call, or a channel message
  // (inline, or held by the shell for this document to fetch).
  globalThis.__fwBridgeDeliver = (token, text) => {
    if (token !== globalThis.__fwBridgeToken) return;
    const message = JSON.parse(text);
    if (message.ch === undefined) {
      tell(DELIVER, text);
      return;
    }
    const forward = (data) => tell(DELIVER, '{"cb":' + message.ch + ',"data":{"i":' + message.i + ',"data":' + data + '}}');
    if (message.fetch === undefined) {
      forward(JSON.stringify(message.data));
      return;
    }
    fetchId += 1;
    post(JSON.stringify({ id: fetchId, cmd: FETCH, args: { id: message.fetch } })).then((answer) => {
      if (typeof answer === 'string' && answer[0] === '1') forward(answer.slice(1));
    });
  };

  flush();
  tell(READY, null);
})();
