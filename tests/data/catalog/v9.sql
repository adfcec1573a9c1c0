-- A catalog from a newer schema (version 9) with a table this build does not know.
PRAGMA user_version=9;
BEGIN TRANSACTION;
CREATE TABLE IF NOT EXISTS image_info (
  uri TEXT PRIMARY KEY,
  analysis_version INTEGER NOT NULL,
  json TEXT NOT NULL,
  updated_at REAL NOT NULL
);
INSERT INTO image_info VALUES('photo/a',2,'{"analysis_version":2,"face_rects":[],"is_hidden":false,"quality_score":0.75}',1700000000.0);
INSERT INTO image_info VALUES('photo/b',1,'{"analysis_version":1,"face_rects":[],"is_hidden":false,"quality_score":0.25}',1700000000.0);
CREATE TABLE IF NOT EXISTS assets (
  uri TEXT PRIMARY KEY,
  source_id TEXT NOT NULL,
  created_at REAL,
  lat REAL,
  lon REAL,
  pixel_w REAL,
  pixel_h REAL,
  camera TEXT,
  filename TEXT,
  city TEXT,
  country TEXT,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS axis_groups (
  parent_key TEXT NOT NULL,
  axis TEXT NOT NULL,
  group_id TEXT NOT NULL,
  title TEXT,
  start REAL,
  end REAL,
  updated_at REAL NOT NULL,
  PRIMARY KEY (parent_key, axis, group_id)
);
CREATE TABLE IF NOT EXISTS axis_members (
  parent_key TEXT NOT NULL,
  axis TEXT NOT NULL,
  group_id TEXT NOT NULL,
  uri TEXT NOT NULL,
  PRIMARY KEY (parent_key, axis, group_id, uri)
);
CREATE INDEX IF NOT EXISTS axis_members_uri
  ON axis_members (uri);
INSERT INTO assets VALUES('photo/a','local.folders',1600000000.0,48.85,2.35,4032.0,3024.0,'Camera One','a.jpg','Paris','France',1700000000.0);
INSERT INTO assets VALUES('photo/b','local.folders',1600000060.0,NULL,NULL,NULL,NULL,NULL,'b.jpg',NULL,NULL,1700000000.0);
INSERT INTO axis_groups VALUES('scope','year','year:2020','2020',1600000000.0,1600000060.0,1700000000.0);
INSERT INTO axis_members VALUES('scope','year','year:2020','photo/b');
INSERT INTO axis_members VALUES('scope','year','year:2020','photo/a');
CREATE TABLE IF NOT EXISTS stacks (
  stack_id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  recoverable INTEGER NOT NULL,
  recommended_json TEXT NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS stack_members (
  stack_id TEXT NOT NULL,
  uri TEXT NOT NULL,
  PRIMARY KEY (stack_id, uri)
);
CREATE INDEX IF NOT EXISTS stack_members_uri
  ON stack_members (uri);
INSERT INTO stacks VALUES('stack-1','nearDup',1,'["photo/a"]',1700000000.0);
INSERT INTO stack_members VALUES('stack-1','photo/a');
INSERT INTO stack_members VALUES('stack-1','photo/b');
CREATE TABLE faces (uri TEXT NOT NULL, person TEXT NOT NULL);
INSERT INTO faces VALUES('photo/a','someone');
COMMIT;
