// Relays are written in batches: a client's socket is corked at its first relay and uncorked
// when the batch window closes (or, with a window of 0, once the event loop turn's input is
// handled), so the snapshots of several senders leave in one system call instead of one each.
// The frames on the wire are unchanged. One batcher serves every room of the process, so a
// window's writes end in one flush.

import { Client, ClientState } from "@colyseus/core";
import type { ConnectionRegistry } from "./connections";

/// The WebSocket readyState of an open connection.
const kWebSocketOpen = 1;

interface Corkable {
  cork(): void;
  uncork(): void;
}

export class WriteBatcher {
  private readonly corked = new Set<Corkable>();
  private flushScheduled = false;
  private readonly flush = (): void => {
    this.flushScheduled = false;
    for (const socket of this.corked) socket.uncork();
    this.corked.clear();
  };

  /// Without a registry (a server with another transport) writes are not batched.
  constructor(
    private readonly connections?: ConnectionRegistry,
    private readonly windowMs = 0,
  ) {}

  /// Holds `client`'s writes until the batch closes.
  hold(client: Client): void {
    const socket = this.connections?.of(client)?.socket;
    if (socket) this.holdSocket(socket);
  }

  /// Sends a relay to `client`: `wsFrame` (the message already framed for WebSocket) straight
  /// onto its socket when the client is in the room and its connection open, which spares the
  /// framing of the same message for every receiver; otherwise `message` through the framework
  /// (it queues messages for a client still joining). Writes are held until the batch closes.
  relay(client: Client, message: Buffer, wsFrame: Buffer): void {
    const socket = this.connections?.of(client)?.socket;
    const ws = client.ref as unknown as { readyState?: number };
    if (socket && client.state === ClientState.JOINED && ws.readyState === kWebSocketOpen && socket.writable) {
      this.holdSocket(socket);
      socket.write(wsFrame);
      return;
    }
    if (socket) this.holdSocket(socket);
    client.enqueueRaw(message);
  }

  private holdSocket(socket: Corkable): void {
    if (this.corked.has(socket)) return;
    socket.cork();
    this.corked.add(socket);
    if (!this.flushScheduled) {
      this.flushScheduled = true;
      if (this.windowMs > 0) setTimeout(this.flush, this.windowMs);
      else setImmediate(this.flush);
    }
  }
}
