// The bridge's transport. Runs in the bridge's own isolated script world of the top-level document
// only, at document start; the only script that can reach the shell's message handler, which is
// registered in this world alone. Frames never get it, and the page's own scripts cannot see it.
//
// The shell gives each committed document a number (its token); every message carries it, and the
// shell drops messages whose token is not the web view's current document. Calls made before the
// token arrives wait here, as do calls beyond the few the shell may have in hand at once: a page that
// floods the bridge waits for its own answers instead of filling the shell's main loop. A call longer
// than the shell accepts is refused here, before it is posted.
(() => {
  'use strict';
  const CALL = 'ferroway-bridge:call';
  const REPLY = 'ferroway-bridge:reply';
  const DELIVER = 'ferroway-bridge:deliver';
  const HELLO = 'ferroway-bridge:hello';
  const READY = 'ferroway-bridge:ready';
  const FETCH = 'plugin:__bridge|fetch_channel_data';
  // The shell's limit on one call (kMaxMessageBytes) and its text for longer ones (kMessageTooLarge).
  // A string's length in UTF-16 units never exceeds its length in UTF-8 bytes.
  const MAX_CALL = 16 * 1024 * 1024;
  const TOO_LARGE = 'invalid bridge message: too large';
  const MAX_IN_FLIGHT = 64;

  const handler = window.webkit.messageHandlers.ferrowayBridge;
  const waiting = [];
  let inFlight = 0;
  let fetchId = 0;

  function tell(type, detail) {
    document.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // The shell answers '1' + JSON for success, '0' + JSON (a string) for failure.
  function post(body) {
    return handler.postMessage(globalThis.__fwBridgeToken + ' ' + body);
  }

  function call(id, body) {
    inFlight += 1;
    const settled = () => {
      inFlight -= 1;
      flush();
    };
    post(body).then((answer) => {
      settled();
      if (typeof answer !== 'string' || answer.length < 2) return; // dropped: another document now
      tell(REPLY, '{"id":' + id + ',"ok":' + (answer[0] === '1') + ',"value":' + answer.slice(1) + '}');
    }, (error) => {
      settled();
      tell(REPLY, '{"id":' + id + ',"ok":false,"value":' + JSON.stringify(String(error && error.message)) + '}');
    });
  }

  function flush() {
    if (typeof globalThis.__fwBridgeToken !== 'number') return;
    while (waiting.length > 0 && inFlight < MAX_IN_FLIGHT) {
      const [id, body] = waiting.shift();
      call(id, body);
    }
  }

  document.addEventListener(CALL, (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = detail.slice(0, colon);
    if (!/^[0-9]{1,15}$/.test(id)) return;
    if (detail.length - colon - 1 > MAX_CALL) {
      tell(REPLY, '{"id":' + id + ',"ok":false,"value":' + JSON.stringify(TOO_LARGE) + '}');
      return;
    }
    waiting.push([id, detail.slice(colon + 1)]);
    flush();
  });
  document.addEventListener(HELLO, () => tell(READY, null));

  // A document kept for going back later: its token ends here, and calls wait for the one the shell
  // gives it when it is shown again.
  window.addEventListener('pagehide', (event) => {
    if (event.persisted) globalThis.__fwBridgeToken = undefined;
  });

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
