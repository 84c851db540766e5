// The transport's connections as the room server needs them: the TCP socket and the peer's
// address of every WebSocket the transport accepts, found by the framework client's `ref`, and
// the frames held for the socket's next write. The registry is filled by `RoomTransport`,
// which sees each connection as it is accepted.

import type { IncomingMessage } from "node:http";
import type { Socket } from "node:net";
import type { Client } from "@colyseus/core";
import { WebSocketTransport, TransportOptions } from "@colyseus/ws-transport";
import { clientAddress } from "./client_address";

type SocketWrite = (...args: unknown[]) => boolean;
type WriteDone = (error?: Error | null) => void;
/// Told when a connection starts holding frames, so that someone releases them.
export type OnHold = (connection: Connection) => void;

export class Connection {
  /// The client's address: the socket's peer, or for a trusted proxy the client it names
  /// (client_address.ts; never a header a client could write).
  readonly address: string;
  /// Frames held for one write, oldest first, their bytes, and the framework's callbacks for
  /// the frames it wrote among them.
  private readonly held: Buffer[] = [];
  private heldBytes = 0;
  private readonly done: WriteDone[] = [];
  private readonly write: SocketWrite;
  /// Set while the batcher has this connection in its list for the next flush.
  batched = false;

  constructor(
    readonly socket: Socket,
    onHold?: OnHold,
    address?: string,
  ) {
    this.address = address ?? socket.remoteAddress ?? "";
    const write = socket.write.bind(socket) as SocketWrite;
    this.write = write;
    // Whatever else reaches the socket (the framework's messages and patches, pings, the
    // closing frame) joins the frames held before it, in order; with nobody to release them
    // (no batcher) or in a form other than bytes, it first writes out what is held.
    socket.write = (...args: unknown[]): boolean => {
      const [data, second, third] = args;
      if (onHold !== undefined && third === undefined && Buffer.isBuffer(data) && this.socket.writable) {
        if (second === undefined || typeof second === "function") {
          if (!this.batched) onHold(this);
          this.hold(data);
          if (second !== undefined) this.done.push(second as WriteDone);
          return true;
        }
      }
      this.release();
      return write(...args);
    };
  }

  /// Holds a complete WebSocket frame for the next `release`.
  hold(frame: Buffer): void {
    this.held.push(frame);
    this.heldBytes += frame.length;
  }

  /// Writes the held frames to the socket in one buffer (one system call for the lot), and
  /// calls the framework's callbacks once that write is done (with its error, or one saying
  /// the socket closed first).
  release(): void {
    const count = this.held.length;
    if (count === 0) return;
    const out = count === 1 ? this.held[0] : Buffer.concat(this.held, this.heldBytes);
    this.held.length = 0;
    this.heldBytes = 0;
    const done = this.done.length > 0 ? this.done.splice(0) : undefined;
    if (this.socket.writable) {
      this.write(out, done && ((error?: Error | null) => done.forEach((d) => d(error))));
    } else if (done) {
      const closed = new Error("the connection closed before its frames were written");
      process.nextTick(() => done.forEach((d) => d(closed)));
    }
  }
}

export class ConnectionRegistry {
  private readonly byRef = new WeakMap<object, Connection>();
  private onHold?: OnHold;

  constructor(private readonly trustedProxies: ReadonlySet<string> = new Set()) {}

  /// From now on, connections hold what is written to them and tell `onHold`, which must
  /// release them soon (the write batcher does, at the end of the event loop turn).
  holdWrites(onHold: OnHold): void {
    this.onHold = onHold;
  }

  /// Records a connection the transport accepted; `ws` is what clients carry as `ref`.
  opened(ws: object, request: IncomingMessage): void {
    this.byRef.set(ws, new Connection(request.socket, this.onHold, clientAddress(request, this.trustedProxies)));
  }

  of(client: Client): Connection | undefined {
    return this.byRef.get(client.ref);
  }
}

/// The framework's WebSocket transport, telling `connections` of every accepted connection.
export class RoomTransport extends WebSocketTransport {
  constructor(options: TransportOptions, connections: ConnectionRegistry) {
    super(options);
    // Before the framework's own listener, which may hand the client to a room at once.
    this.wss.prependListener("connection", (ws: object, request: IncomingMessage) => connections.opened(ws, request));
  }
}
