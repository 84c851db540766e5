// Writes are made in batches: what is written to a client's connection (the relayed frames,
// and the framework's messages and patches) is held from the first write until the batch
// closes (or, with a window of 0, until the event loop turn's input is handled), and then
// leaves in one buffer and one system call. The frames on the wire and their order are
// unchanged. One batcher serves every room of the process, so a turn's writes end in one flush.

import { Client, ClientState } from "@colyseus/core";
import type { Connection, ConnectionRegistry } from "./connections";
import type { RelayFrame } from "./relay_frames";
import { log } from "./log";

/// The WebSocket readyState of an open connection.
const kWebSocketOpen = 1;

export class WriteBatcher {
  private held: Connection[] = [];
  private flushScheduled = false;
  private readonly flush = (): void => {
    this.flushScheduled = false;
    const held = this.held;
    this.held = [];
    for (const connection of held) {
      connection.batched = false;
      // One connection's failure must not keep the others' frames held.
      try {
        connection.release();
      } catch (e) {
        log.error(`writing to ${connection.address} failed: ${e instanceof Error ? e.message : String(e)}`);
      }
    }
  };

  /// Without a registry (a server with another transport) writes are not batched.
  constructor(
    private readonly connections?: ConnectionRegistry,
    private readonly windowMs = 0,
  ) {
    connections?.holdWrites((connection) => this.batch(connection));
  }

  /// Sends a relay to `client`: the frame (the message already framed for WebSocket) held for
  /// its socket's next write when the client is in the room and its connection open, which
  /// spares the framing of the same message for every receiver; otherwise the message through
  /// the framework (it queues messages for a client still joining).
  relay(client: Client, frame: RelayFrame): void {
    const connection = this.connections?.of(client);
    const ws = client.ref as unknown as { readyState?: number };
    // A socket that stops being writable before the flush drops what it holds (`release`).
    if (connection !== undefined && client.state === ClientState.JOINED && ws.readyState === kWebSocketOpen) {
      this.batch(connection);
      connection.hold(frame.wsFrame);
    } else {
      client.enqueueRaw(frame.message);
    }
  }

  private batch(connection: Connection): void {
    if (connection.batched) return;
    connection.batched = true;
    this.held.push(connection);
    if (!this.flushScheduled) {
      this.flushScheduled = true;
      if (this.windowMs > 0) setTimeout(this.flush, this.windowMs);
      else setImmediate(this.flush);
    }
  }
}
