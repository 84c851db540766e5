// The synchronised room state. Field order, names and schema types are the wire contract
// with the game (protocol/room_protocol.json); the game decodes the state by field index, so
// a field is never moved or retyped, only appended.

import { MapSchema, Schema, type } from "@colyseus/schema";

export class Vec3 extends Schema {
  @type("float32") x: number = 0;
  @type("float32") y: number = 0;
  @type("float32") z: number = 0;
}

/// Declared for the shared vocabulary; no field of the room uses it yet.
export class Vec4 extends Schema {
  @type("float32") x: number = 0;
  @type("float32") y: number = 0;
  @type("float32") z: number = 0;
  @type("float32") w: number = 0;
}

export class NetPlayer extends Schema {
  @type("string") username: string = "";
  @type("string") sessionId: string = "";
  @type("string") team: string = "";
  @type("boolean") canMove: boolean = false;
  @type("boolean") isRunning: boolean = false;
  @type("boolean") isSprinting: boolean = false;
  @type("number") score: number = 0;
}

export class GameRoomState extends Schema {
  @type("string") authorId: string = "";
  @type("string") redGoalKeeper: string = "";
  @type("string") blueGoalKeeper: string = "";
  @type("string") gameMode: string = "";
  @type("number") teamMode: number = 0;
  @type("string") inviteCode: string = "";
  @type("number") maxTeamSize: number = 2;
  @type("number") totalRematchCount: number = 0;
  @type("number") tick: number = 0;
  @type("number") gameTime: number = 0;
  @type("number") maxTime: number = 0;
  @type("number") countDown: number = 0;
  @type("number") blueScore: number = 0;
  @type("number") redScore: number = 0;
  @type("boolean") isGameStarted: boolean = false;
  @type("boolean") isGameOver: boolean = false;
  @type(Vec3) bp: Vec3 = new Vec3();
  @type(Vec3) debugTransform: Vec3 = new Vec3();
  @type("string") ballOwnerId: string = "";
  @type({ map: NetPlayer }) players = new MapSchema<NetPlayer>();
}
