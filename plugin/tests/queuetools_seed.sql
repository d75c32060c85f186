-- Ten handled questions on 2023-11-14 (seven answered within ten minutes),
-- one long before, and the chat lines of question 105.
USE `@prefix@queue`;
INSERT INTO `QUEUE` (zone, accid, user_name, type, message, gm_name, queue_id, rec_time, reply_time, state, group_id) VALUES
  (5, 800, 'p0', 1, 'q0', 'gm_a', 100, 1700000000, 1700000060, 0, 1),
  (5, 801, 'p1', 1, 'q1', 'gm_a', 101, 1700000060, 1700000120, 1, 1),
  (5, 802, 'p2', 1, 'q2', 'gm_a', 102, 1700000120, 1700000180, 2, 1),
  (5, 803, 'p3', 1, 'q3', 'gm_a', 103, 1700000180, 1700000240, 0, 1),
  (5, 804, 'p4', 1, 'q4', 'gm_a', 104, 1700000240, 1700000300, 1, 1),
  (5, 805, 'p5', 1, 'q5', 'gm_a', 105, 1700000300, 1700000360, 2, 1),
  (5, 806, 'p6', 1, 'q6', 'gm_b', 106, 1700000360, 1700000420, 0, 2),
  (5, 807, 'p7', 1, 'q7', 'gm_b', 107, 1700000420, 1700001320, 1, 2),
  (5, 808, 'p8', 1, 'q8', 'gm_b', 108, 1700000480, 1700001380, 2, 2),
  (5, 809, 'p9', 1, 'q9', 'gm_b', 109, 1700000540, 1700001440, 0, 2),
  (5, 810, 'old', 1, 'qx', 'gm_a', 110, 1600000000, 1600000060, 1, 1);
CREATE TABLE IF NOT EXISTS chatinfo202311 LIKE chatinfo_template;
INSERT INTO chatinfo202311 (queueID, userName, gmName, content, chatFlag, chatTime) VALUES
  (105, 'p5', 'gm_a', 'hello', 0, 1700000310),
  (105, 'p5', 'gm_a', 'answered', 1, 1700000320),
  (104, 'p4', 'gm_a', 'other', 0, 1700000250);
