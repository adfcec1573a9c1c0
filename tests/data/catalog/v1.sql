-- Library catalog as written by schema version 1.
PRAGMA user_version=1;
BEGIN TRANSACTION;
CREATE TABLE IF NOT EXISTS image_info (
  uri TEXT PRIMARY KEY,
  analysis_version INTEGER NOT NULL,
  json TEXT NOT NULL,
  updated_at REAL NOT NULL
);
INSERT INTO image_info VALUES('photo/a',2,'{"analysis_version":2,"face_rects":[],"is_hidden":false,"quality_score":0.75}',1700000000.0);
INSERT INTO image_info VALUES('photo/b',1,'{"analysis_version":1,"face_rects":[],"is_hidden":false,"quality_score":0.25}',1700000000.0);
COMMIT;
