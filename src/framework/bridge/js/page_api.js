// The page's side of the bridge. Runs in the page's own script world of the top-level document, at
// document start. It holds no power of its own: calls are handed, as text, to the bridge's isolated
// script world, which alone can reach the shell. The one global it defines is __FERROWAY_BRIDGE__.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__FERROWAY_BRIDGE__')) return;

  const CALL = 'ferroway-bridge:call';
  const REPLY = 'ferroway-bridge:reply';
  const DELIVER = 'ferroway-bridge:deliver';
  const HELLO = 'ferroway-bridge:hello';
  const READY = 'ferroway-bridge:ready';
  const CHANNEL_PREFIX = '__fw_channel__:';
  // The shell's limit on one call and its text for longer ones (the transport checks them too).
  const MAX_CALL = 16 * 1024 * 1024;
  const TOO_LARGE = 'invalid bridge message: too large';

  // Taken before any page script runs, so a page that replaces them cannot break its own calls.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(document);
  const listen = EventTarget.prototype.addEventListener.bind(document);
  const listenWindow = EventTarget.prototype.addEventListener.bind(window);
  const Event_ = CustomEvent;

  const pending = new Map();   // call id -> { resolve, reject }
  const callbacks = new Map(); // callback id -> function
  let nextId = 1;
  let ready = false;           // the isolated world listens
  const waiting = [];          // call details sent before it did

  function send(detail) {
    if (ready) dispatch(new Event_(CALL, { detail }));
    else waiting.push(detail);
  }

  listen(READY, () => {
    if (ready) return;
    ready = true;
    for (const detail of waiting.splice(0)) dispatch(new Event_(CALL, { detail }));
  });

  listen(REPLY, (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = parse(event.detail); } catch (_) { return; }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(message.value);
  });

  listen(DELIVER, (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = parse(event.detail); } catch (_) { return; }
    const fn = callbacks.get(message.cb);
    if (fn) fn(message.data);
  });

  // Calls a command: resolves with its JSON answer (null for done), rejects with one string.
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let body;
      try {
        body = stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      if (body.length > MAX_CALL) {
        reject(TOO_LARGE);
        return;
      }
      pending.set(id, { resolve, reject });
      send(id + ':' + body);
    });
  }

  // A function the shell may call later (event listeners); returns its number.
  function callback(fn, once) {
    const id = nextId++;
    callbacks.set(id, once ? (data) => { callbacks.delete(id); fn(data); } : fn);
    return id;
  }
  function removeCallback(id) { callbacks.delete(id); }

  // A channel: pass it as an argument; the shell's messages reach onmessage in the order sent.
  class Channel {
    #next = 0;
    #early = new Map();
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.id = callback((envelope) => this.#receive(envelope));
    }
    #receive(envelope) {
      this.#early.set(envelope.i, envelope.data);
      while (this.#early.has(this.#next)) {
        const data = this.#early.get(this.#next);
        this.#early.delete(this.#next);
        this.#next += 1;
        this.onmessage(data);
      }
    }
    close() { removeCallback(this.id); }
    toJSON() { return CHANNEL_PREFIX + this.id; }
  }

  // Application events: fn receives { event, id, payload }. Resolves with a function that stops it.
  // The shell keeps a listener for the document that registered it; a document shown again from the
  // back/forward cache is a new one to the shell, so its listeners are registered again then.
  const listening = new Set(); // { event, target, handler, eventId }
  async function listenEvent(event, fn, target) {
    const entry = { event, target: target || null, handler: callback(fn), eventId: undefined };
    entry.eventId = await invoke('plugin:event|listen', { event, target: entry.target, handler: entry.handler });
    listening.add(entry);
    return () => {
      listening.delete(entry);
      removeCallback(entry.handler);
      return invoke('plugin:event|unlisten', { event, eventId: entry.eventId });
    };
  }
  listenWindow('pageshow', (event) => {
    if (!event.persisted) return;
    for (const entry of listening) {
      invoke('plugin:event|listen', { event: entry.event, target: entry.target, handler: entry.handler })
        .then((eventId) => { entry.eventId = eventId; }, () => {});
    }
  });

  Object.defineProperty(window, '__FERROWAY_BRIDGE__', {
    value: Object.freeze({ invoke, callback, removeCallback, Channel, listen: listenEvent }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  dispatch(new Event_(HELLO));
})();
